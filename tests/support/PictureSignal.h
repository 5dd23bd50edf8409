#pragma once

#include <windows.h>

#include <string>

// The hand-over between a program that shows a window and the script that pictures it: the
// program writes the rectangle to picture into a signal file and waits until the script,
// having taken the picture, deletes the file.

// Writes "width height left top" of the rectangle; whether the whole line was written.
bool WriteSignal(const std::wstring& path, const RECT& rect);

bool FileExists(const std::wstring& path);
