/*
 * Records where a Location was made as raw pointers plus a line number, so copies are cheap but
 * the strings must outlive every copy.
 */
#include "base/location.h"

#include <string.h>

#include <string>

namespace tracked_objects {

Location::Location(const char* function_name,
                   const char* file_name,
                   int line_number,
                   const void* program_counter)
    : function_name_(function_name),
      file_name_(file_name),
      line_number_(line_number),
      program_counter_(program_counter) {}

Location::Location()
    : function_name_("Unknown"),
      file_name_("Unknown"),
      line_number_(-1),
      program_counter_(nullptr) {}

// Orders by file text, then line, then function text; the program counter is ignored, as it is by
// operator==.
bool Location::operator<(const Location& other) const {
  int c = strcmp(file_name_, other.file_name_);
  if (c != 0)
    return c < 0;
  if (line_number_ != other.line_number_)
    return line_number_ < other.line_number_;
  return strcmp(function_name_, other.function_name_) < 0;
}

bool Location::operator==(const Location& other) const {
  return line_number_ == other.line_number_ &&
         strcmp(file_name_, other.file_name_) == 0 &&
         strcmp(function_name_, other.function_name_) == 0;
}

std::string Location::ToString() const {
  return std::string(function_name_) + "@" + file_name_ + ":" +
         std::to_string(line_number_);
}

// noinline keeps this a real call, so the return address is the FROM_HERE call site rather than
// some outer caller.
__attribute__((noinline)) const void* GetProgramCounter() {
  return __builtin_extract_return_addr(__builtin_return_address(0));
}

}  // namespace tracked_objects
