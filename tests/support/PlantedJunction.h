#pragma once

#include <windows.h>

#include <string>

// Wine makes no junctions: while one of these lives, a folder whose path ends in `name`
// reads, through the handle it is judged by, as `attributes` (a junction unless told). One
// at a time.
class PlantedJunction
{
  public:
    explicit PlantedJunction(std::wstring name, DWORD attributes = FILE_ATTRIBUTE_DIRECTORY |
                                                                   FILE_ATTRIBUTE_REPARSE_POINT);
    ~PlantedJunction();
    PlantedJunction(const PlantedJunction&) = delete;
    PlantedJunction& operator=(const PlantedJunction&) = delete;
};
