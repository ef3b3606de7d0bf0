// Reading the small files a user writes by hand (the sources file, site definitions) safely: whole or not at
// all, never more than they could sensibly hold, never hanging on something that is not a plain file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace lunvek {

// A file written by hand is a few lines; anything this large is not one, and is not read into memory.
inline constexpr std::size_t max_settings_file_bytes = std::size_t{1024} * 1024;

enum class FileRead { read, absent, failed };

// The whole file into `content`; `error` holds the problem when it failed ("could not be read (...)",
// "larger than 1 MiB, not read").
FileRead read_settings_file(const std::filesystem::path& path, std::string& content, std::string& error);

// errno's text in English whatever the locale, so a problem stays UTF-8.
std::string error_text(int error);

}  // namespace lunvek
