#include "xbase/change_mark.h"

#include <utility>

#include "xbase/table_set.h"

namespace xb {
namespace {

constexpr char kClear = '0', kSet = '1';

bool setIn(const File& file) {
  char byte = kSet;
  return file.read(0, &byte, 1) != 1 || byte != kClear;
}

}  // namespace

bool ChangeMark::set() {
  if (ours_) return true;
  if (file_ && !file_->isLinked()) file_.reset();
  if (!file_) {
    try {
      file_.emplace(File::create(path_));
      file_->write(0, {&kSet, 1});
      ours_ = alone_;
      return true;
    } catch (const Error& error) {
      if (error.number() != err::FileExists) {
        // An empty mark is a set one: it goes again.
        if (file_) removeLeftover(path_);
        file_.reset();
        throw;
      }
    }
    file_.emplace(File::open(path_));
  }
  // One that this handle cannot write stays as it is, as does one that is set.
  if (setIn(*file_) || !file_->isWritable()) return false;
  file_->write(0, {&kSet, 1});
  ours_ = alone_;
  return true;
}

void ChangeMark::clear() noexcept {
  if (ours_) return;  // it stays set until the close
  try {
    if (file_) file_->write(0, {&kClear, 1});
  } catch (const Error&) {
  }
}

void ChangeMark::close() noexcept {
  if (!file_) return;
  try {
    if (std::exchange(ours_, false) || (file_->isLinked() && !setIn(*file_))) File::remove(path_);
  } catch (const Error&) {
  }
  file_.reset();
}

bool ChangeMark::isSet(const std::filesystem::path& path) {
  try {
    return setIn(File::open(path));
  } catch (const Error& error) {
    if (error.number() == err::FileNotFound) return false;
    throw;
  }
}

}  // namespace xb
