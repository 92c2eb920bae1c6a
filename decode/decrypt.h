// Decryption of a stream's data, the first stage of its chain: RC4, or AES
// in CBC mode with the IV in the data's first 16 bytes and PKCS#5 padding,
// by Nettle's ciphers; and bytes that are secrets, wiped when let go.
#ifndef ZORARE_DECODE_DECRYPT_H
#define ZORARE_DECODE_DECRYPT_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include <nettle/aes.h>
#include <nettle/arcfour.h>

namespace zorare {

enum class CryptMethod : uint8_t {
    Identity, // the data are not encrypted
    Rc4,
    Aes128, // /AESV2: AES-128-CBC, the IV in the first 16 bytes
    Aes256, // /AESV3: AES-256-CBC, the file key itself
};

constexpr size_t AesBlockBytes = 16;

// Overwrites n bytes at p, in a way the compiler does not leave out.
void WipeBytes(void *p, size_t n);

// Memory that is wiped before it is freed, wherever a container let it go
// (growing, shrinking or dying).
template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(::operator new(n * sizeof(T))); }
    void deallocate(T *p, size_t n) {
        WipeBytes(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <typename U> bool operator==(const WipingAllocator<U> &) const { return true; }
};

// Bytes that are a secret (a password, a key, what is made from them): held
// on the heap only, never in a small-string buffer, and wiped when freed.
using SecretBytes = std::vector<char, WipingAllocator<char>>;
inline std::string_view View(const SecretBytes &s) { return {s.data(), s.size()}; }
inline SecretBytes SecretOf(std::string_view s) { return SecretBytes(s.begin(), s.end()); }

// The method and key an object's data are decrypted with.
struct CipherKey {
    CryptMethod method = CryptMethod::Identity;
    SecretBytes key; // RC4: 5 to 16 bytes; AES: 16 or 32
};

// One object's data being decrypted: the cipher's state and, for AES, the
// chaining block (at first the IV, read from the data). Wiped when it goes.
struct Decipher {
    Decipher() = default;
    Decipher(const Decipher &) = delete;
    Decipher &operator=(const Decipher &) = delete;
    ~Decipher() { WipeBytes(this, sizeof *this); }

    CryptMethod method = CryptMethod::Identity;
    arcfour_ctx rc4{};
    aes128_ctx aes128{};
    aes256_ctx aes256{};
    uint8_t chain[AesBlockBytes] = {};
    size_t ivHave = 0; // AES: bytes of the IV read so far
};

void DecipherStart(Decipher &d, const CipherKey &key);
// RC4 (and Identity): n bytes decrypted in place.
void DecipherStream(Decipher &d, uint8_t *data, size_t n);
// AES: takes the bytes of the IV it still lacks from data; how many it took.
size_t DecipherIv(Decipher &d, const uint8_t *data, size_t n);
// AES: n bytes (whole blocks) decrypted in place, in CBC mode.
void DecipherBlocks(Decipher &d, uint8_t *data, size_t n);
// The bytes of a decrypted last block that are data: 16 less its PKCS#5
// padding (n bytes of value n, 1 to 16), or all 16 when it is no padding.
size_t UnpaddedBytes(const uint8_t *block);

} // namespace zorare

#endif
