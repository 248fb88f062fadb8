#pragma once
// The embedded catalogue rows, generated at build time from examples/catalogue.

namespace sandbox::examples_data {

struct Entry {
  const char *id;
  const char *stand;
  const char *titleRu;
  const char *titleEn;
  const char *codeRu;  // NUL-terminated UTF-8
  const char *codeEn;
};

extern const Entry kEntries[];
extern const int kEntryCount;

}  // namespace sandbox::examples_data
