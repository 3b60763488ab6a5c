#pragma once

#include <filesystem>
#include <string>

namespace testkit {

// Writes a new key and a self-signed certificate as PEM files. The certificate is its own CA and is valid for one
// subject alternative name, such as "IP:127.0.0.1" or "DNS:cloud.example". With an empty name it has no such
// extension at all and names its host only in the subject's common name, as older certificates do.
void makeCertificate(const std::string& altName, const std::filesystem::path& certificateFile,
                     const std::filesystem::path& keyFile, const std::string& commonName = "Fake cloud");

}  // namespace testkit
