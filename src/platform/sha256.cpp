/*
 * Streams a file through an OpenSSL digest context and renders the final bytes as hex; a failure
 * at any step gives no value, so a digest of partly read data is never returned.
 */
#include "platform/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "platform/fd.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

// Frees the context through OpenSSL on each return path, early ones included.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::string to_hex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first: 0xa3 gives 10, 'a', then 3, '3'. Unsigned bytes keep the index within
    // 0 to 15.
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return hex;
}

}  // namespace

std::optional<std::string> sha256_file(const std::string& path) {
  const UniqueFd file(retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file.valid()) {
    return std::nullopt;
  }
  const DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::nullopt;
  }
  // Read in pieces: a solver binary may be large, and only its digest is wanted.
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t got =
        retry_on_eintr([&] { return ::read(file.get(), buffer.data(), buffer.size()); });
    if (got < 0) {
      return std::nullopt;  // a directory ends here too (EISDIR)
    }
    // End of file; an empty file gets here on the first read and still yields a digest.
    if (got == 0) {
      break;
    }
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return std::nullopt;
    }
  }
  // Room for the largest digest; the final call sets `size` to the 32 bytes used, hence 64 hex
  // digits.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) {
    return std::nullopt;
  }
  return to_hex(digest.data(), size);
}

}  // namespace sorvik
