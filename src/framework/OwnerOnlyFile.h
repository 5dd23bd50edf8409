#pragma once

#include "UniqueResource.h"

#include <string>

// Creates the file readable and writable by the user the process runs as and by nobody
// else: its access list grants that user alone and inherits nothing from the folder. For
// what may hold a copy of the process's memory. A file of that name that exists already is
// not taken over (its own access list would stay): none is made then.
unique_hfile CreateOwnerOnlyFile(const std::wstring& path);

// The access list that grants the process's user alone, in the security descriptor
// language: "D:P(A;;FA;;;S-1-5-21-...)"; empty when the user cannot be read.
std::wstring OwnerOnlyDescriptor();
