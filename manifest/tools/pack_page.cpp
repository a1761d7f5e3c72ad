// Build step: packs the built page folder into a C++ source holding every file as one Brotli
// stream, the key index and the script hashes. Any check that fails stops the build.
//
//   inkforge_pack_page PAGE_DIR OUTPUT.cpp

#include <filesystem>
#include <fstream>
#include <iostream>

#include "page_packer.hpp"

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::cerr << "usage: inkforge_pack_page PAGE_DIR OUTPUT.cpp\n";
    return 2;
  }
  auto page = inkforge::packer::pack_folder(argv[1]);
  std::filesystem::path output = argv[2];
  std::filesystem::path temporary = output;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << inkforge::packer::render_source(page);
    if (!file) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, output);
  std::size_t stored = 0;
  for (const auto& stream : page.streams) stored += stream.size();
  std::cout << "packed " << page.files.size() << " files into " << page.streams.size()
            << " streams (" << stored << " bytes)\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "inkforge_pack_page: " << e.what() << "\n";
  return 1;
}
