// Supplier master files for the tests and the demo, made from the header maps: a header line and rows of believable
// values, with quoted values, commas and quotes inside them, and text beyond ASCII in Windows-1252 or UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct SupplierFileOptions {
  int rows = 300;
  int firstEntry = 1;  // the number in the first entry's key; the others follow
  bool utf8 = false;   // otherwise Windows-1252
  int version = 1;     // another version gives other descriptions and dates to the same keys
};

// The names of the fifteen master files and the stock-availability file.
std::vector<std::string> supplierFileNames();

// The text of the file of that name. Throws std::out_of_range for another name.
std::string supplierFile(std::string_view fileName, const SupplierFileOptions& options = {});

// The key that the file gives its n-th entry.
std::string supplierKey(std::string_view fileName, int entry);

}  // namespace testkit
