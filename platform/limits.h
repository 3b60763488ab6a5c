// How much the programs take in from outside: the answers of the cloud and its object store, the files of the transfer
// server, and the texts of theirs that go into a log. Every such bound is set here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

// The largest answer body and the largest downloaded file, in bytes; QUORLEX_MAX_DOWNLOAD_BYTES sets another.
inline constexpr std::uint64_t kLargestDownload = 16 * 1024 * 1024;

// A transfer that moves no byte for this long is ended, whatever its time-outs allow.
inline constexpr std::chrono::seconds kLongestStall{60};

// The largest settings file of the practice folder (Quorlex.ini, vLoc.ini) that is read.
inline constexpr std::uint64_t kLargestSettingsFile = 1024 * 1024;

// The slowest download from the transfer server, in bytes a second over any stretch of kLongestStall.
inline constexpr std::uint64_t kSlowestTransfer = 1024;

// The largest file of each kind that the transfer server hands the connector.
inline constexpr std::uint64_t kLargestStatusFile = 1024 * 1024;       // a lab's status file, the lab list
inline constexpr std::uint64_t kLargestImage = 16 * 1024 * 1024;       // a lab's logo or picture
inline constexpr std::uint64_t kLargestCsvFile = 256 * 1024 * 1024;    // a supplier's or a lab's CSV file

// The most of an outside text (an answer body, a server's message) that one log entry quotes.
inline constexpr std::size_t kLongestQuote = 2000;

}  // namespace platform
