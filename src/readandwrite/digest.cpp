/*
 * Collects added text and numbers as bytes in one block and hands it to OpenSSL once it reaches
 * 65536 bytes, or when hex() ends the digest. Since every add appends to the same block, the
 * result depends on the bytes and their order, not on how they were divided into calls.
 */
#include "readandwrite/digest.hpp"

#include "core/errors.hpp"

#include <openssl/evp.h>

#include <bit>
#include <cmath>

namespace velmora {

struct Sha256::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->context || EVP_DigestInit_ex(context_->context, EVP_sha256(), nullptr) != 1)
        throw MemoryError("cannot set up a digest");
}

Sha256::~Sha256() = default;

void Sha256::flush() {
    if (EVP_DigestUpdate(context_->context, block_.data(), block_.size()) != 1)
        throw MemoryError("cannot form a digest");
    block_.clear();
}

void Sha256::add(std::string_view bytes) {
    block_.append(bytes);
    if (block_.size() >= 1 << 16) flush();
}

void Sha256::add(wp value) {
    // Zeros keep their sign bit, so 0.0 and -0.0 give different digests. 1.0 is 0x3ff0000000000000
    // and goes in as six zero bytes, then f0, then 3f.
    std::uint64_t bits = std::isnan(value) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte, bits >>= 8) block_.push_back(static_cast<char>(bits & 0xff));
    if (block_.size() >= 1 << 16) flush();
}

void Sha256::add(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte, bits >>= 8) block_.push_back(static_cast<char>(bits & 0xff));
    if (block_.size() >= 1 << 16) flush();
}

std::string Sha256::hex() {
    // The last, partly filled block must go in before the digest is closed; an empty one adds
    // nothing.
    flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->context, digest, &length) != 1)
        throw MemoryError("cannot form a digest");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 15]);
    }
    return text;
}

} // namespace velmora
