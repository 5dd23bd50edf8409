#include "framework/ComApartment.h"
#include "framework/UniqueResource.h"
#include "manifest/DomIdentifiers.h"
#include "manifest/ManifestFile.h"
#include "Milliseconds.h"

#include <windows.h>

#include <msxml2.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

// The manifest reading's floor: manifest_parse_floor PATH decodes the file as the updater
// does (untimed), then creates the parser's document and hands it the text with one
// loadXML, nothing else. Prints the milliseconds of creating the document and parsing
// together, of parsing alone, and the number of "app" elements the document holds (counted
// after the clock stopped).
int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: manifest_parse_floor PATH\n", stderr);
        return 2;
    }
    const ComApartment apartment;
    std::wstring text;
    if (FAILED(ReadManifestFile(argv[1], text)))
        return 1;

    LARGE_INTEGER marks[3];
    ::QueryPerformanceCounter(&marks[0]);
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentInterface,
                                  reinterpret_cast<void**>(document.GetAddressOf()))))
        return 1;
    const unique_bstr xml(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    ::QueryPerformanceCounter(&marks[1]);
    VARIANT_BOOL parsed = VARIANT_FALSE;
    const HRESULT hr = document->loadXML(xml.get(), &parsed);
    ::QueryPerformanceCounter(&marks[2]);
    if (FAILED(hr) || parsed != VARIANT_TRUE)
        return 1;

    const unique_bstr app(::SysAllocString(L"app"));
    ComPtr<IXMLDOMNodeList> apps;
    long count = 0;
    if (FAILED(document->getElementsByTagName(app.get(), &apps)) || !apps ||
        FAILED(apps->get_length(&count)))
        return 1;
    std::printf("%.3f %.3f %ld\n", Milliseconds(marks[0], marks[2]),
                Milliseconds(marks[1], marks[2]), count);
    return 0;
}
