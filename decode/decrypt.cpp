// Decryption of a stream's data as its chain pulls them: RC4 as the bytes
// come, AES a block behind them (the last whole block holds the padding,
// and bytes after it belong to no block), the IV taken first.

#include "decrypt.h"

#include <nettle/cbc.h>
#include <string.h>

#include <algorithm>
#include <cstring>

#include "stage.h"
#include "zorare.h"

namespace zorare {

void WipeBytes(void *p, size_t n) {
    if (p && n > 0) explicit_bzero(p, n);
}

void DecipherStart(Decipher &d, const CipherKey &key) {
    d.method = key.key.empty() ? CryptMethod::Identity : key.method;
    d.ivHave = 0;
    // Nettle reads the key size the cipher has: a shorter key is padded with
    // zeros, never read past.
    uint8_t k[AES256_KEY_SIZE] = {};
    if (!key.key.empty()) std::memcpy(k, key.key.data(), std::min(key.key.size(), sizeof k));
    switch (d.method) {
    case CryptMethod::Identity: break;
    case CryptMethod::Rc4: arcfour_set_key(&d.rc4, std::min<size_t>(key.key.size(), ARCFOUR_MAX_KEY_SIZE), k); break;
    case CryptMethod::Aes128: aes128_set_decrypt_key(&d.aes128, k); break;
    case CryptMethod::Aes256: aes256_set_decrypt_key(&d.aes256, k); break;
    }
    WipeBytes(k, sizeof k);
}

void DecipherStream(Decipher &d, uint8_t *data, size_t n) {
    if (d.method == CryptMethod::Rc4 && n > 0) arcfour_crypt(&d.rc4, n, data, data);
}

size_t DecipherIv(Decipher &d, const uint8_t *data, size_t n) {
    size_t take = std::min(n, AesBlockBytes - d.ivHave);
    if (take > 0) std::memcpy(d.chain + d.ivHave, data, take);
    d.ivHave += take;
    return take;
}

void DecipherBlocks(Decipher &d, uint8_t *data, size_t n) {
    if (n == 0) return;
    if (d.method == CryptMethod::Aes128)
        cbc_decrypt(&d.aes128, reinterpret_cast<nettle_cipher_func *>(aes128_decrypt), AesBlockBytes, d.chain, n, data,
                    data);
    else if (d.method == CryptMethod::Aes256)
        cbc_decrypt(&d.aes256, reinterpret_cast<nettle_cipher_func *>(aes256_decrypt), AesBlockBytes, d.chain, n, data,
                    data);
}

size_t UnpaddedBytes(const uint8_t *block) {
    uint8_t n = block[AesBlockBytes - 1];
    if (n < 1 || n > AesBlockBytes) return AesBlockBytes;
    for (size_t i = AesBlockBytes - n; i < AesBlockBytes; ++i)
        if (block[i] != n) return AesBlockBytes;
    return AesBlockBytes - n;
}

int32_t DecryptBegin(DecryptState &s, const CipherKey *key) {
    if (!key) return ERR_BAD_PARAMETER;
    DecipherStart(s.cipher, *key);
    if (s.cipher.method == CryptMethod::Aes128 || s.cipher.method == CryptMethod::Aes256)
        s.buffer.resize(size_t(ChunkInputBytes) + 2 * AesBlockBytes);
    return 0;
}

int32_t DecryptPull(DecryptState &s, StageInput &in, uint8_t *dst, int32_t count) {
    Decipher &d = s.cipher;
    const bool aes = d.method == CryptMethod::Aes128 || d.method == CryptMethod::Aes256;
    int32_t produced = 0;
    while (produced < count) {
        if (s.plainAt < s.plainEnd) {
            int32_t n = int32_t(std::min<size_t>(size_t(count - produced), s.plainEnd - s.plainAt));
            std::memcpy(dst + produced, s.buffer.data() + s.plainAt, size_t(n));
            s.plainAt += size_t(n);
            produced += n;
            continue;
        }
        if (s.finished || in.Failed()) break;
        if (!aes) {
            // RC4 keeps pace with the bytes: read straight into dst.
            int32_t want = count - produced;
            int32_t got = in.Take(dst + produced, want);
            DecipherStream(d, dst + produced, size_t(got));
            produced += got;
            if (got < want) break; // the end, or a failed read the next pull goes on from
            continue;
        }
        if (d.ivHave < AesBlockBytes) {
            uint8_t iv[AesBlockBytes];
            int32_t want = int32_t(AesBlockBytes - d.ivHave);
            int32_t got = in.Take(iv, want);
            DecipherIv(d, iv, size_t(got));
            if (got < want && !in.Failed()) s.finished = true; // no data after (part of) the IV
            continue;
        }
        // The held ciphertext, then as much more as the pull can use.
        std::memcpy(s.buffer.data(), s.held, s.heldCount);
        size_t room = s.buffer.size() - s.heldCount;
        int32_t want = int32_t(std::min<size_t>(room, size_t(std::max(count - produced, DecodeBufferSize))));
        int32_t got = in.Take(s.buffer.data() + s.heldCount, want);
        size_t have = s.heldCount + size_t(got);
        bool end = got < want && !in.Failed();
        // At the end every whole block, the last without its padding; else
        // all but the last whole block and what follows it.
        size_t ready = end ? have / AesBlockBytes * AesBlockBytes
                           : (have >= 2 * AesBlockBytes ? (have / AesBlockBytes - 1) * AesBlockBytes : 0);
        DecipherBlocks(d, s.buffer.data(), ready);
        s.plainAt = 0;
        s.plainEnd = ready;
        if (end) {
            if (ready > 0) s.plainEnd = ready - AesBlockBytes + UnpaddedBytes(s.buffer.data() + ready - AesBlockBytes);
            s.heldCount = 0;
            s.finished = true;
        } else {
            s.heldCount = have - ready;
            std::memcpy(s.held, s.buffer.data() + ready, s.heldCount);
        }
    }
    if (in.Failed() && produced == 0) return in.Status();
    return produced;
}

} // namespace zorare
