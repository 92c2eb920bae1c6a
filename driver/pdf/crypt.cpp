// The standard security handler: revisions 2 to 4 (RC4 and AES-128 keys made
// with MD5), 5 and 6 (AES-256 keys made with SHA-2), and the per-object
// decryption of strings and streams.

#include "crypt.h"

#include <algorithm>
#include <cstring>

#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include "zorare.h"

namespace zorare {

namespace {

// The bytes every password of revisions 2 to 4 is padded with to 32.
constexpr uint8_t PasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                         0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                         0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Revisions 5 and 6: /O and /U hold a 32-byte hash, an 8-byte validation
// salt and an 8-byte key salt; a password counts up to 127 bytes.
constexpr size_t HashBytes = 32;
constexpr size_t SaltBytes = 8;
constexpr size_t OwnerUserBytes = HashBytes + 2 * SaltBytes;
constexpr size_t Aes256PasswordBytes = 127;

const uint8_t *Bytes8(std::string_view s) { return reinterpret_cast<const uint8_t *>(s.data()); }
uint8_t *Bytes8(SecretBytes &s) { return reinterpret_cast<uint8_t *>(s.data()); }

// The parts one after another, as a secret.
SecretBytes Joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view p : parts) size += p.size();
    SecretBytes out;
    out.reserve(size);
    for (std::string_view p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A hash context, whose buffer holds the last bytes hashed, wiped when done.
template <typename Context> struct Wiped {
    Context ctx;
    ~Wiped() { WipeBytes(&ctx, sizeof ctx); }
};

SecretBytes Md5(std::string_view data) {
    Wiped<md5_ctx> h;
    md5_init(&h.ctx);
    md5_update(&h.ctx, data.size(), Bytes8(data));
    SecretBytes digest(MD5_DIGEST_SIZE);
    md5_digest(&h.ctx, digest.size(), Bytes8(digest));
    return digest;
}

SecretBytes Rc4(std::string_view key, std::string_view data) {
    Wiped<arcfour_ctx> c;
    arcfour_set_key(&c.ctx, key.size(), Bytes8(key));
    SecretBytes out(data.size());
    arcfour_crypt(&c.ctx, data.size(), Bytes8(out), Bytes8(data));
    return out;
}

// Revisions 3 and 4 run RC4 twenty times, with the key's bytes XORed with
// the round's number (19 down to 0 to undo it).
SecretBytes Rc4Rounds(std::string_view key, SecretBytes data, bool undo) {
    SecretBytes roundKey = SecretOf(key);
    for (int i = 0; i < 20; ++i) {
        int round = undo ? 19 - i : i;
        for (size_t j = 0; j < key.size(); ++j) roundKey[j] = char(uint8_t(key[j]) ^ uint8_t(round));
        data = Rc4(View(roundKey), View(data));
    }
    return data;
}

std::string_view Padding() { return {reinterpret_cast<const char *>(PasswordPadding), sizeof PasswordPadding}; }

// A password of revisions 2 to 4: its first 32 bytes, padded.
SecretBytes PaddedPassword(std::string_view password) {
    password = password.substr(0, 32);
    return Joined({password, Padding().substr(0, 32 - password.size())});
}

std::string LittleEndian32(int64_t value) {
    uint32_t v = uint32_t(value);
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// The file key of a user password (revisions 2 to 4).
SecretBytes Rc4FileKey(const EncryptDictionary &dict, std::string_view firstId, std::string_view password,
                       size_t keyBytes) {
    Wiped<md5_ctx> h;
    md5_init(&h.ctx);
    SecretBytes padded = PaddedPassword(password);
    std::string p = LittleEndian32(dict.p);
    md5_update(&h.ctx, padded.size(), Bytes8(View(padded)));
    md5_update(&h.ctx, 32, Bytes8(dict.o));
    md5_update(&h.ctx, p.size(), Bytes8(p));
    md5_update(&h.ctx, firstId.size(), Bytes8(firstId));
    if (dict.r >= 4 && !dict.encryptMetadata) {
        static constexpr uint8_t ClearMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5_update(&h.ctx, 4, ClearMetadata);
    }
    SecretBytes digest(MD5_DIGEST_SIZE);
    md5_digest(&h.ctx, digest.size(), Bytes8(digest));
    if (dict.r >= 3)
        for (int i = 0; i < 50; ++i) digest = Md5(View(digest).substr(0, keyBytes));
    digest.resize(std::min(keyBytes, digest.size()));
    return digest;
}

// Whether key is the file key of the user password: /U is what the key
// makes of the padding (revision 2) or of its hash with the first /ID
// (revisions 3 and 4; only 16 bytes count).
bool UserKeyMatches(const EncryptDictionary &dict, std::string_view firstId, std::string_view key) {
    if (dict.r == 2) return View(Rc4(key, Padding())) == dict.u;
    SecretBytes hash = Md5(View(Joined({Padding(), firstId})));
    return View(Rc4Rounds(key, std::move(hash), false)) == std::string_view(dict.u).substr(0, 16);
}

// The user password an owner password stands for (revisions 2 to 4): /O
// decrypted with a key made from the owner password.
SecretBytes UserFromOwner(const EncryptDictionary &dict, std::string_view owner, size_t keyBytes) {
    SecretBytes digest = Md5(View(PaddedPassword(owner)));
    if (dict.r >= 3)
        for (int i = 0; i < 50; ++i) digest = Md5(View(digest));
    std::string_view key = View(digest).substr(0, keyBytes);
    std::string_view o = std::string_view(dict.o).substr(0, 32);
    return dict.r == 2 ? Rc4(key, o) : Rc4Rounds(key, SecretOf(o), true);
}

void Aes128CbcEncrypt(std::string_view key, std::string_view iv, SecretBytes &data) {
    Wiped<aes128_ctx> c;
    aes128_set_encrypt_key(&c.ctx, Bytes8(key));
    uint8_t chain[AesBlockBytes];
    std::memcpy(chain, iv.data(), AesBlockBytes);
    cbc_encrypt(&c.ctx, reinterpret_cast<nettle_cipher_func *>(aes128_encrypt), AesBlockBytes, chain, data.size(),
                Bytes8(data), Bytes8(data));
    WipeBytes(chain, sizeof chain);
}

// Decrypts whole blocks with AES-256 in CBC mode from a zero IV (the key
// blocks /OE and /UE) or in ECB mode (/Perms).
SecretBytes Aes256Decrypt(std::string_view key, std::string_view data, bool chained) {
    Wiped<aes256_ctx> c;
    aes256_set_decrypt_key(&c.ctx, Bytes8(key));
    SecretBytes out(data.size() / AesBlockBytes * AesBlockBytes);
    if (chained) {
        uint8_t iv[AesBlockBytes] = {};
        cbc_decrypt(&c.ctx, reinterpret_cast<nettle_cipher_func *>(aes256_decrypt), AesBlockBytes, iv, out.size(),
                    Bytes8(out), Bytes8(data));
        WipeBytes(iv, sizeof iv);
    } else {
        aes256_decrypt(&c.ctx, out.size(), Bytes8(out), Bytes8(data));
    }
    return out;
}

SecretBytes Sha2(std::string_view data, int bits) {
    SecretBytes digest;
    if (bits == 256) {
        Wiped<sha256_ctx> h;
        sha256_init(&h.ctx);
        sha256_update(&h.ctx, data.size(), Bytes8(data));
        digest.resize(SHA256_DIGEST_SIZE);
        sha256_digest(&h.ctx, digest.size(), Bytes8(digest));
    } else if (bits == 384) {
        Wiped<sha384_ctx> h;
        sha384_init(&h.ctx);
        sha384_update(&h.ctx, data.size(), Bytes8(data));
        digest.resize(SHA384_DIGEST_SIZE);
        sha384_digest(&h.ctx, digest.size(), Bytes8(digest));
    } else {
        Wiped<sha512_ctx> h;
        sha512_init(&h.ctx);
        sha512_update(&h.ctx, data.size(), Bytes8(data));
        digest.resize(SHA512_DIGEST_SIZE);
        sha512_digest(&h.ctx, digest.size(), Bytes8(digest));
    }
    return digest;
}

// The password hash of revisions 5 (SHA-256 once) and 6 (rounds of AES-128
// and SHA-2 until the last byte says stop); userKey is /U's 48 bytes for the
// owner password, empty for the user password.
SecretBytes PasswordHash(int64_t revision, std::string_view password, std::string_view salt, std::string_view userKey) {
    SecretBytes k = Sha2(View(Joined({password, salt, userKey})), 256);
    if (revision == 5) return k;
    for (int round = 0;; ++round) {
        SecretBytes once = Joined({password, View(k), userKey});
        SecretBytes e;
        e.reserve(once.size() * 64);
        for (int i = 0; i < 64; ++i) e.insert(e.end(), once.begin(), once.end());
        Aes128CbcEncrypt(View(k).substr(0, 16), View(k).substr(16, 16), e);
        int sum = 0;
        for (size_t i = 0; i < 16; ++i) sum += uint8_t(e[i]);
        k = Sha2(View(e), sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512);
        if (round >= 63 && uint8_t(e.back()) <= round + 1 - 32) break;
    }
    k.resize(HashBytes);
    return k;
}

// Revisions 5 and 6: checks the password as owner or user password and, when
// it is one, decrypts the file key from /OE or /UE.
bool OpenAes256(const EncryptDictionary &dict, std::string_view password, bool owner, SecretBytes &fileKey) {
    password = password.substr(0, Aes256PasswordBytes);
    std::string_view key = owner ? dict.o : dict.u, keyBlock = owner ? dict.oe : dict.ue;
    std::string_view userKey = owner ? std::string_view(dict.u).substr(0, OwnerUserBytes) : std::string_view();
    SecretBytes hash = PasswordHash(dict.r, password, key.substr(HashBytes, SaltBytes), userKey);
    if (View(hash) != key.substr(0, HashBytes)) return false;
    SecretBytes blockKey = PasswordHash(dict.r, password, key.substr(HashBytes + SaltBytes, SaltBytes), userKey);
    fileKey = Aes256Decrypt(View(blockKey), keyBlock.substr(0, HashBytes), true);
    return true;
}

// Revisions 2 to 4: checks the password as owner or user password; the file
// key when it is one.
bool OpenRc4(const EncryptDictionary &dict, std::string_view firstId, std::string_view password, bool owner,
             size_t keyBytes, SecretBytes &fileKey) {
    SecretBytes user = owner ? UserFromOwner(dict, password, keyBytes) : SecretOf(password);
    SecretBytes key = Rc4FileKey(dict, firstId, View(user), keyBytes);
    if (!UserKeyMatches(dict, firstId, View(key))) return false;
    fileKey = std::move(key);
    return true;
}

const CryptFilterEntry *FindCryptEntry(const EncryptDictionary &dict, std::string_view name) {
    for (const CryptFilterEntry &entry : dict.filters)
        if (entry.name == name) return &entry;
    return nullptr;
}

// A crypt filter length as written: bytes, or bits where it is 40 or more.
int64_t CryptLengthBytes(int64_t length) { return length >= 40 ? length / 8 : length; }

// The file key's length in bytes: /Length for /V 2 (40 bits for /V 1 and by
// default); for /V 4 /Length, else the stream filter's, else 128 bits.
int64_t FileKeyBytes(const EncryptDictionary &dict) {
    if (dict.v >= 5) return 32;
    if (dict.v < 2) return 5;
    if (dict.lengthBits > 0) return dict.lengthBits / 8;
    if (dict.v == 4)
        if (const CryptFilterEntry *entry = FindCryptEntry(dict, dict.stmF); entry && entry->length > 0)
            return CryptLengthBytes(entry->length);
    return dict.v == 4 ? 16 : 5;
}

// The filter a name of /StmF or /StrF stands for; false with a reason when
// /CF has no such filter or its method is not one that is read.
bool NamedFilter(const EncryptDictionary &dict, std::string_view name, CryptFilter &out, std::string &reason) {
    out.name = std::string(name);
    if (name == "Identity") {
        out.method = CryptMethod::Identity;
        return true;
    }
    const CryptFilterEntry *entry = FindCryptEntry(dict, name);
    if (!entry) {
        reason = "the crypt filter /" + std::string(name) + " is not in the encryption dictionary's /CF";
        return false;
    }
    if (entry->cfm == "None") out.method = CryptMethod::Identity;
    else if (entry->cfm == "V2") out.method = CryptMethod::Rc4;
    else if (entry->cfm == "AESV2") out.method = CryptMethod::Aes128;
    else if (entry->cfm == "AESV3") out.method = CryptMethod::Aes256;
    else {
        reason = "the crypt filter method /" + entry->cfm + " is not read";
        return false;
    }
    if ((out.method == CryptMethod::Aes256) != (dict.v >= 5) && out.method != CryptMethod::Identity) {
        reason = "the crypt filter /" + std::string(name) + " uses /" + entry->cfm + " under /V " + std::to_string(dict.v);
        return false;
    }
    return true;
}

// The key of one object: the file key for AES-256, else the first bytes of
// the MD5 hash of the file key, the object number and generation (3 and 2
// bytes, low first) and, for AES, "sAlT".
SecretBytes ObjectKey(const SecurityHandler &handler, CryptMethod method, Ref object) {
    if (method == CryptMethod::Aes256) return handler.fileKey;
    uint32_t n = uint32_t(object.number), g = uint32_t(object.generation);
    const char numbers[5] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(g & 0xFF),
                             char((g >> 8) & 0xFF)};
    std::string_view salt = method == CryptMethod::Aes128 ? "sAlT" : "";
    SecretBytes key = Md5(View(Joined({View(handler.fileKey), std::string_view(numbers, 5), salt})));
    key.resize(std::min<size_t>(handler.fileKey.size() + 5, 16));
    return key;
}

bool ReadString(const Value &dict, std::string_view key, std::string &out) {
    const Value *v = dict.Get(key);
    if (!v || !v->IsString()) return false;
    out = v->Text();
    return true;
}

} // namespace

int32_t ReadEncryptDictionary(const Value &dict, const CryptResolve &resolve, EncryptDictionary &out,
                              std::string &reason) {
    out = EncryptDictionary{};
    if (!dict.IsDict()) {
        reason = "its /Encrypt entry is not a dictionary";
        return ERR_BAD_FORMAT;
    }
    // Every entry resolved to its direct value first.
    Value direct = Value::MakeDict();
    for (size_t i = 0; i < dict.Size(); ++i) {
        Value item = dict[i];
        if (item.IsRef()) {
            Value resolved;
            if (resolve(item, resolved) != 0) {
                reason = "an entry of its encryption dictionary cannot be read";
                return ERR_BAD_FORMAT;
            }
            item = std::move(resolved);
        }
        direct.Add(dict.KeyAt(i), std::move(item));
    }
    const Value *filter = direct.Get("Filter");
    out.filter = filter && filter->IsName() ? std::string(filter->Text()) : "";
    direct.GetInt("V", out.v);
    direct.GetInt("R", out.r);
    direct.GetInt("Length", out.lengthBits);
    direct.GetInt("P", out.p);
    ReadString(direct, "O", out.o);
    ReadString(direct, "U", out.u);
    ReadString(direct, "OE", out.oe);
    ReadString(direct, "UE", out.ue);
    ReadString(direct, "Perms", out.perms);
    if (const Value *v = direct.Get("EncryptMetadata"); v && v->kind == ValueKind::Boolean)
        out.encryptMetadata = v->boolean;
    if (const Value *v = direct.Get("StmF"); v && v->IsName()) out.stmF = v->Text();
    if (const Value *v = direct.Get("StrF"); v && v->IsName()) out.strF = v->Text();
    if (const Value *cf = direct.Get("CF"); cf && cf->IsDict()) {
        for (size_t i = 0; i < cf->Size(); ++i) {
            Value entry;
            if (resolve((*cf)[i], entry) != 0 || !entry.IsDict()) continue;
            CryptFilterEntry filterEntry;
            filterEntry.name = cf->KeyAt(i);
            Value cfm, length;
            if (const Value *v = entry.Get("CFM"); v && resolve(*v, cfm) == 0 && cfm.IsName()) filterEntry.cfm = cfm.Text();
            else filterEntry.cfm = "None";
            if (const Value *v = entry.Get("Length"); v && resolve(*v, length) == 0 && length.IsInt())
                filterEntry.length = length.integer;
            out.filters.push_back(std::move(filterEntry));
        }
    }
    return 0;
}

int32_t OpenSecurityHandler(const EncryptDictionary &dict, std::string_view firstId,
                            std::optional<std::string_view> password, SecurityHandler &out, std::string &reason) {
    out = SecurityHandler{};
    if (dict.filter != "Standard") {
        reason = "the security handler /" + (dict.filter.empty() ? std::string("(none)") : dict.filter) + " is not read";
        return ERR_BAD_FORMAT;
    }
    if (dict.v != 1 && dict.v != 2 && dict.v != 4 && dict.v != 5) {
        reason = "encryption /V " + std::to_string(dict.v) + " is not read";
        return ERR_BAD_FORMAT;
    }
    if (dict.r < 2 || dict.r > 6) {
        reason = "revision " + std::to_string(dict.r) + " of the standard security handler is not read";
        return ERR_BAD_FORMAT;
    }
    bool aes256 = dict.r >= 5;
    if (aes256 != (dict.v == 5)) {
        reason = "revision " + std::to_string(dict.r) + " of the standard security handler does not go with /V " +
                 std::to_string(dict.v);
        return ERR_BAD_FORMAT;
    }
    int64_t keyBytes = FileKeyBytes(dict);
    if (!aes256 && (keyBytes < 5 || keyBytes > 16)) {
        reason = "its encryption key length of " + std::to_string(keyBytes * 8) + " bits is not read";
        return ERR_BAD_FORMAT;
    }
    size_t keyLength = aes256 ? OwnerUserBytes : 32;
    if (dict.o.size() < keyLength || dict.u.size() < (aes256 ? OwnerUserBytes : (dict.r == 2 ? 32 : 16)) ||
        (aes256 && (dict.oe.size() < HashBytes || dict.ue.size() < HashBytes))) {
        reason = "its encryption dictionary's /O, /U, /OE or /UE is too short";
        return ERR_BAD_FORMAT;
    }
    EncryptDictionary checked = dict;
    if (dict.r == 2) checked.u.resize(32); // a longer /U: the first 32 bytes count

    out.revision = int32_t(dict.r);
    out.encryptMetadata = dict.r < 4 || dict.encryptMetadata;
    out.permissions = dict.p;
    if (dict.v >= 4) {
        for (const CryptFilterEntry &entry : dict.filters) {
            CryptFilter filter;
            if (NamedFilter(dict, entry.name, filter, reason)) out.filters.push_back(filter);
        }
        reason.clear();
        if (!NamedFilter(dict, dict.stmF, out.streams, reason) || !NamedFilter(dict, dict.strF, out.strings, reason))
            return ERR_BAD_FORMAT;
    } else {
        out.streams.method = out.strings.method = CryptMethod::Rc4;
    }

    // The empty password first, as most protected documents open with it.
    std::vector<std::string_view> tries = {std::string_view()};
    if (password && !password->empty()) tries.push_back(*password);
    for (std::string_view attempt : tries)
        for (bool owner : {false, true}) {
            bool ok = aes256 ? OpenAes256(checked, attempt, owner, out.fileKey)
                             : OpenRc4(checked, firstId, attempt, owner, size_t(keyBytes), out.fileKey);
            if (!ok) continue;
            out.opened = owner ? PasswordKind::Owner : PasswordKind::User;
            if (aes256 && dict.perms.size() >= AesBlockBytes) {
                SecretBytes perms =
                    Aes256Decrypt(View(out.fileKey), std::string_view(dict.perms).substr(0, AesBlockBytes), false);
                out.permsChecked =
                    View(perms).substr(9, 3) == "adb" && View(perms).substr(0, 4) == LittleEndian32(dict.p);
            }
            return 0;
        }
    out.fileKey.clear();
    reason = password && !password->empty() ? "the document is encrypted, and the password given does not open it"
                                            : "the document is encrypted and needs a password";
    return ERR_BAD_FORMAT;
}

const CryptFilter *StreamCryptFilter(const SecurityHandler &handler, std::string_view type,
                                     std::optional<std::string_view> cryptStep, std::string &reason) {
    static const CryptFilter identity{"Identity", CryptMethod::Identity};
    if (type == "XRef" || (type == "Metadata" && !handler.encryptMetadata)) return &identity;
    if (!cryptStep) return &handler.streams;
    if (cryptStep->empty() || *cryptStep == "Identity") return &identity;
    for (const CryptFilter &filter : handler.filters)
        if (filter.name == *cryptStep) return &filter;
    reason = "its /Crypt filter /" + std::string(*cryptStep) + " is not in the encryption dictionary's /CF";
    return nullptr;
}

CipherKey ObjectCipher(const SecurityHandler &handler, const CryptFilter &filter, Ref object) {
    CipherKey key;
    key.method = filter.method;
    if (filter.method != CryptMethod::Identity) key.key = ObjectKey(handler, filter.method, object);
    return key;
}

std::string DecryptData(const SecurityHandler &handler, const CryptFilter &filter, Ref object, std::string_view data) {
    std::string out;
    StreamDecryptor decryptor(handler, filter, object);
    decryptor.Update(data, out);
    decryptor.Finish(out);
    return out;
}

void DecryptString(const SecurityHandler &handler, Ref object, std::string &bytes) {
    bytes = DecryptData(handler, handler.strings, object, bytes);
}

namespace {

bool HoldsString(const Value &value) {
    if (value.IsString()) return true;
    if (value.IsArray())
        return std::any_of(value.Items().begin(), value.Items().end(), [](const Value &v) { return HoldsString(v); });
    if (value.IsDict())
        for (size_t i = 0; i < value.Size(); ++i)
            if (HoldsString(value[i])) return true;
    return false;
}

} // namespace

void DecryptStrings(const SecurityHandler &handler, Ref object, Value &value) {
    if (!HoldsString(value)) return;
    // Values share their contents with their copies: what holds a string is
    // built again around the decrypted one.
    if (value.IsString()) {
        std::string bytes(value.Text());
        DecryptString(handler, object, bytes);
        value = Value::MakeString(bytes);
    } else if (value.IsArray()) {
        Value array = Value::MakeArray();
        for (Value item : value.Items()) {
            DecryptStrings(handler, object, item);
            array.Push(std::move(item));
        }
        value = std::move(array);
    } else if (value.IsDict()) {
        Value dict = Value::MakeDict();
        for (size_t i = 0; i < value.Size(); ++i) {
            Value item = value[i];
            DecryptStrings(handler, object, item);
            dict.Add(value.KeyAt(i), std::move(item));
        }
        value = std::move(dict);
    }
}

StreamDecryptor::StreamDecryptor(const SecurityHandler &handler, const CryptFilter &filter, Ref object) {
    DecipherStart(decipher_, ObjectCipher(handler, filter, object));
}

void StreamDecryptor::Update(std::string_view in, std::string &out) {
    Decipher &d = decipher_;
    if (d.method != CryptMethod::Aes128 && d.method != CryptMethod::Aes256) {
        size_t at = out.size();
        out.append(in);
        DecipherStream(d, reinterpret_cast<uint8_t *>(out.data()) + at, in.size());
        return;
    }
    // The IV first; then every whole block but the last, which may hold the
    // padding, and any bytes after it.
    in.remove_prefix(DecipherIv(d, Bytes8(in), in.size()));
    pending_.append(in);
    if (pending_.size() < 2 * AesBlockBytes) return;
    size_t ready = (pending_.size() / AesBlockBytes - 1) * AesBlockBytes;
    size_t at = out.size();
    out.append(pending_, 0, ready);
    DecipherBlocks(d, reinterpret_cast<uint8_t *>(out.data()) + at, ready);
    pending_.erase(0, ready);
}

void StreamDecryptor::Finish(std::string &out) {
    Decipher &d = decipher_;
    if (d.method != CryptMethod::Aes128 && d.method != CryptMethod::Aes256) return;
    // The last whole block without its padding; bytes after it are dropped.
    if (pending_.size() >= AesBlockBytes) {
        uint8_t block[AesBlockBytes];
        std::memcpy(block, pending_.data(), AesBlockBytes);
        DecipherBlocks(d, block, AesBlockBytes);
        out.append(reinterpret_cast<const char *>(block), UnpaddedBytes(block));
    }
    pending_.clear();
}

} // namespace zorare
