#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One "app" element of a test manifest; empty values are left out.
struct App
{
    std::string id;
    std::string version = "2.0";
    std::string type = "silent";
    std::string downloadLink;
    std::string parameters;
    std::string exitCode;
    std::string checkUrl;
    // What the notifying kinds show, and the page "link" opens.
    std::string message;
    std::string title;
    std::string theme;
    std::string downloadPage;
    // A staged rollout's "rolloutstart" and "rolloutdays".
    std::string rolloutStart;
    std::string rolloutDays;
    // What binds the installer: its SHA-256 digest and its size, as written.
    std::string sha256;
    std::string size;
};

// A whole manifest with the interval and apps given.
std::string ManifestXml(const std::string& interval, const std::vector<App>& apps);

// The manifest with an "expires" attribute on "update".
std::string Expiring(std::string xml, const std::string& expires);

// A moment (UTC seconds since 1970) as "rolloutstart" writes it.
std::string RolloutStart(int64_t seconds);
