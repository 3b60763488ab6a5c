// Engine errors: every failure of the table engine is an xb::Error carrying the
// engine's error number, its message, the file and the operation.
#pragma once

#include <stdexcept>
#include <string>

namespace xb {

// Error numbers the programs tell apart (the numbering of the main program's engine).
namespace err {
inline constexpr int FileNotFound = 1;
inline constexpr int FileInUseHere = 3;  // open in this very session
inline constexpr int EndOfFile = 4;
inline constexpr int RecordOutOfRange = 5;
inline constexpr int FileExists = 7;
inline constexpr int DataTypeMismatch = 9;
inline constexpr int Syntax = 10;
inline constexpr int FunctionArgs = 11;
inline constexpr int VariableNotFound = 12;  // also an unknown field name
inline constexpr int AliasNotFound = 13;
inline constexpr int NotATable = 15;
inline constexpr int IndexFileMismatch = 19;  // a tag names a field the table lacks
inline constexpr int AliasInUse = 24;
inline constexpr int NoOrder = 26;
inline constexpr int BeginningOfFile = 38;
inline constexpr int NumericOverflow = 39;
inline constexpr int InvalidMemo = 41;
inline constexpr int NoTableInUse = 52;
inline constexpr int FileInUse = 108;  // held exclusively, or its header or file lock is taken
inline constexpr int RecordInUse = 109;
inline constexpr int ExclusiveRequired = 110;
inline constexpr int InvalidKeyLength = 112;
inline constexpr int IndexNotMatch = 114;  // the index file is damaged or out of step
inline constexpr int NotAvailable = 1001;
inline constexpr int CannotCreate = 1102;
inline constexpr int ReadFailed = 1104;
inline constexpr int WriteFailed = 1105;
inline constexpr int FileTooLarge = 1190;
inline constexpr int Ignorable = 1405;  // of the main program's engine, not raised here; the general handler goes on
inline constexpr int NotAContainer = 1552;
inline constexpr int NullNotAllowed = 1581;
inline constexpr int TagNotFound = 1683;
inline constexpr int FileAccessDenied = 1705;  // exclusive use asked while somebody else has the table open
inline constexpr int StructuralCdxMissing = 1707;
inline constexpr int InvalidField = 1712;
inline constexpr int ReadOnly = 1718;
inline constexpr int UniquenessViolated = 1884;
inline constexpr int CollationNotAvailable = 1915;
inline constexpr int LetThrough = 1961;  // of the main program's engine, not raised here; every handler goes on
inline constexpr int TableCorrupt = 2091;
}  // namespace err

// A place in the program. As a default argument (`Where at = Where::current()`)
// it names the caller. Unlike std::source_location it gives the bare procedure name.
struct Where {
  const char* procedure = "";
  const char* source = "";
  int line = 0;

  static constexpr Where current(const char* procedure = __builtin_FUNCTION(), const char* source = __builtin_FILE(),
                                 int line = __builtin_LINE()) {
    return {procedure, source, line};
  }
};

class Error : public std::runtime_error {
 public:
  Error(int number, std::string message, std::string file = {}, std::string operation = {});

  int number() const { return number_; }
  // The engine's own message text, as MESSAGE() gives it.
  const std::string& message() const { return message_; }
  const std::string& file() const { return file_; }
  const std::string& operation() const { return operation_; }

  // The call into the session or work area that failed; line 0 when there is none.
  const Where& where() const { return where_; }
  void setWhere(const Where& at) { where_ = at; }

 private:
  int number_;
  std::string message_;
  std::string file_;
  std::string operation_;
  Where where_;
};

// Throws the error with its standard message. `subject` is the name that the message
// quotes (a variable, alias, field or tag); a message about a file quotes the file.
[[noreturn]] void raise(int number, std::string file = {}, std::string operation = {}, std::string subject = {});

}  // namespace xb
