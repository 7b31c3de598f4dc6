#ifndef BASE_LOCATION_H_
#define BASE_LOCATION_H_

#include <string>

namespace tracked_objects {

// The place in the code that created an object, such as a posted task.
class Location {
 public:
  Location(const char* function_name,
           const char* file_name,
           int line_number,
           const void* program_counter);
  // "Unknown", "Unknown", line -1, no program counter.
  Location();
  Location(const Location& other) = default;
  Location& operator=(const Location& other) = default;

  bool operator<(const Location& other) const;
  bool operator==(const Location& other) const;

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }
  const void* program_counter() const { return program_counter_; }

  // "function@file:line".
  std::string ToString() const;

 private:
  const char* function_name_;
  const char* file_name_;
  int line_number_;
  const void* program_counter_;
};

// The return address of this call: the program counter of the call site.
const void* GetProgramCounter();

}  // namespace tracked_objects

#define FROM_HERE FROM_HERE_WITH_EXPLICIT_FUNCTION(__func__)

#define FROM_HERE_WITH_EXPLICIT_FUNCTION(function_name)                \
  ::tracked_objects::Location(function_name, __FILE__, __LINE__,       \
                              ::tracked_objects::GetProgramCounter())

#endif  // BASE_LOCATION_H_
