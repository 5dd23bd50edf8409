#pragma once

#include <windows.h>

#include <string>
#include <vector>

// An extended dialog template (DLGTEMPLATEEX) with its font replaced: the same dialog,
// laid out in the dialog units of another font. The result is DWORD-aligned storage, as
// the dialog functions require. Empty when the bytes are no extended template with a font.
std::vector<DWORD> DialogTemplateWithFont(const BYTE* pTemplate, size_t nSize,
                                          const std::wstring& strFace, WORD nPointSize);
