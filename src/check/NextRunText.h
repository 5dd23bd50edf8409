#pragma once

#include "check/NextRun.h"

#include <string>
#include <vector>

// The explanation of the next run for people: one block a product, lines ending in "\n". What
// comes from the registry or a manifest is escaped as the run log escapes it.
std::wstring FormatNextRun(const std::vector<CExplainedProduct>& products);

// The explanation for tools: one JSON array, an object a product with "product", "version",
// "due", "due_at" (when not due), "decision", "offered" and "kind" (when the manifest has an
// entry for it) and "reason". Everything outside printable ASCII is escaped, so the text is
// the same in any code page.
std::wstring FormatNextRunJson(const std::vector<CExplainedProduct>& products);

// A local time as the UTC moment "2026-12-18T09:30:00Z"; empty when the time zone cannot
// convert it.
std::wstring UtcTimeText(const FILETIME& local);
