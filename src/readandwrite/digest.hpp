// SHA-256 digests (OpenSSL's libcrypto), of what velmora writes and later proves: the values of a
// stored mode table, the settings and the peak list of a run.
#pragma once

#include "working_precision/working_precision.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// A digest formed piece by piece. Failures of the library (memory) throw MemoryError.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // A number as its bytes, least significant first: a double as its 8 bytes of IEEE double with
    // every NaN as the one quiet NaN, so that the digest is the same on every machine.
    void add(wp value);
    void add(std::int64_t value);

    // The digest of everything added, as 64 lower-case hexadecimal digits; nothing more may be added.
    std::string hex();

  private:
    void flush();

    struct Context;
    std::unique_ptr<Context> context_;
    std::string block_; // added bytes not yet handed to the library
};

} // namespace velmora
