/*
 * Builds test manifests as plain text. ManifestXml writes the update element and one app element
 * per App, adding each optional child only when its string is non-empty. Expiring edits the
 * finished text, and RolloutStart turns Unix seconds into the UTC text a rolloutstart element
 * holds. Values are inserted verbatim.
 */
#include "ManifestXml.h"

#include <windows.h>

#include <cstdio>

std::string ManifestXml(const std::string& interval, const std::vector<App>& apps)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<update interval=\"" + interval + "\">\n";
    for (const App& app : apps)
    {
        xml += "  <app appid=\"" + app.id + "\" ver=\"" + app.version + "\">\n    <versioninfo>";
        xml += "<type>" + app.type + "</type><downloadlink>" + app.downloadLink + "</downloadlink>";
        if (!app.parameters.empty())
            xml += "<parameters>" + app.parameters + "</parameters>";
        if (!app.exitCode.empty())
            xml += "<exitcode>" + app.exitCode + "</exitcode>";
        if (!app.message.empty())
            xml += "<message>" + app.message + "</message>";
        if (!app.title.empty())
            xml += "<title>" + app.title + "</title>";
        if (!app.theme.empty())
            xml += "<theme>" + app.theme + "</theme>";
        if (!app.downloadPage.empty())
            xml += "<downloadpage>" + app.downloadPage + "</downloadpage>";
        if (!app.rolloutStart.empty())
            xml += "<rolloutstart>" + app.rolloutStart + "</rolloutstart>";
        if (!app.rolloutDays.empty())
            xml += "<rolloutdays>" + app.rolloutDays + "</rolloutdays>";
        if (!app.sha256.empty())
            xml += "<sha256>" + app.sha256 + "</sha256>";
        if (!app.size.empty())
            xml += "<size>" + app.size + "</size>";
        xml += "</versioninfo>";
        // The check address goes in a config element after versioninfo, not inside it.
        if (!app.checkUrl.empty())
            xml += "<config><checkurl>" + app.checkUrl + "</checkurl></config>";
        xml += "\n  </app>\n";
    }
    return xml + "</update>\n";
}

std::string Expiring(std::string xml, const std::string& expires)
{
    // The attribute goes just after "<update " (eight characters), so it comes first: <update
    // interval="1d"> becomes <update expires="..." interval="1d">.
    xml.insert(xml.find("<update ") + 8, "expires=\"" + expires + "\" ");
    return xml;
}

std::string RolloutStart(int64_t seconds)
{
    // FILETIME counts 100-nanosecond units from 1601, and 11644473600 seconds lie between 1601 and
    // 1970. For 0 seconds this gives 116444736000000000 units, which prints as
    // 1970-01-01T00:00:00Z.
    const uint64_t units = (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
    // The 64-bit count is split into the low and high halves that FILETIME stores.
    const FILETIME time = {static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    SYSTEMTIME utc = {};
    ::FileTimeToSystemTime(&time, &utc);
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                  utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return text;
}
