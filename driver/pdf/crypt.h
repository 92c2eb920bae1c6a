// The standard security handler of encrypted documents: the /Encrypt
// dictionary, a password tried as user and as owner password, the file key,
// and the RC4 and AES decryption of strings and stream data per object, with
// Nettle's hashes and ciphers.
#ifndef ZORARE_CRYPT_H
#define ZORARE_CRYPT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../decode/decrypt.h"
#include "pdfvalue.h"

namespace zorare {

// One crypt filter, as strings and streams are decrypted with it.
struct CryptFilter {
    std::string name; // its name in /CF, or "Identity"; empty for the one method of /V 1 and 2
    CryptMethod method = CryptMethod::Identity;
};

// One entry of /CF as the dictionary gives it.
struct CryptFilterEntry {
    std::string name;
    std::string cfm;     // /CFM: None, V2, AESV2, AESV3
    int64_t length = 0;  // /Length as written (bytes, or bits in some writers); 0 when absent
};

// What an /Encrypt dictionary says.
struct EncryptDictionary {
    std::string filter;     // /Filter: "Standard" is the handler read
    int64_t v = 0;          // /V: the algorithm
    int64_t r = 0;          // /R: the standard handler's revision
    int64_t lengthBits = 0; // /Length; 0 when absent
    int64_t p = 0;          // /P: the permission bits, as a signed 32-bit value
    std::string o, u, oe, ue, perms;
    bool encryptMetadata = true;
    std::vector<CryptFilterEntry> filters; // /CF
    std::string stmF = "Identity", strF = "Identity";
};

// Gives the direct value a value stands for (the object layer's Resolve).
using CryptResolve = std::function<int32_t(const Value &value, Value &out)>;

// Reads an /Encrypt dictionary (a direct dictionary; references inside it
// are followed with resolve). 0, or ERR_BAD_FORMAT with a reason.
int32_t ReadEncryptDictionary(const Value &dict, const CryptResolve &resolve, EncryptDictionary &out,
                              std::string &reason);

enum class PasswordKind : uint8_t { None, User, Owner };

// An opened security handler: the file key and the filters strings and
// streams are decrypted with.
struct SecurityHandler {
    int32_t revision = 0;
    SecretBytes fileKey;
    std::vector<CryptFilter> filters; // /CF's filters; Identity is always known
    CryptFilter streams;              // /StmF (or the one method of /V 1 and 2)
    CryptFilter strings;              // /StrF
    bool encryptMetadata = true;
    PasswordKind opened = PasswordKind::None; // which password opened the document
    int64_t permissions = 0;
    bool permsChecked = false; // revision 5 and 6: /Perms decrypted to the same /P
};

// Opens the handler with a password: the empty password first (as user,
// then owner password), then the one the host gave, if any, as user and as
// owner password. Every copy made of the password, and every key made from
// it, is wiped when let go. Revisions 2 to 6; a password is taken as the bytes given
// (revisions 2 to 4 its first 32, in PDFDocEncoding; 5 and 6 its first 127,
// UTF-8, without SASLprep). 0, or ERR_BAD_FORMAT with a reason: the
// document needs a password, the password does not open it, or the handler,
// its version or revision is not one that is read.
int32_t OpenSecurityHandler(const EncryptDictionary &dict, std::string_view firstId,
                            std::optional<std::string_view> password, SecurityHandler &out, std::string &reason);

// The crypt filter a stream's data are decrypted with: Identity for a
// cross-reference stream (type "XRef"), and for a metadata stream (type
// "Metadata") when the document leaves metadata in the clear; the filter a
// /Crypt step of the stream's own /Filter names (cryptStep: its
// /DecodeParms /Name, "" for none, which is Identity); else /StmF. Null with
// a reason when the name is no filter of /CF.
const CryptFilter *StreamCryptFilter(const SecurityHandler &handler, std::string_view type,
                                     std::optional<std::string_view> cryptStep, std::string &reason);

// The method and key of object (number, generation) under filter: what the
// decode layer's decryption stage of its data is given.
CipherKey ObjectCipher(const SecurityHandler &handler, const CryptFilter &filter, Ref object);
// Decrypts a string of object (number, generation) in place, with /StrF.
void DecryptString(const SecurityHandler &handler, Ref object, std::string &bytes);
// Decrypts every string inside value, at any depth: an object's value as it
// was parsed (not the /Encrypt dictionary itself, and not objects read from
// an object stream, whose strings the stream's encryption covered). Arrays
// and dictionaries that hold no string are left as they are.
void DecryptStrings(const SecurityHandler &handler, Ref object, Value &value);
// Decrypts a whole stream's data with filter.
std::string DecryptData(const SecurityHandler &handler, const CryptFilter &filter, Ref object, std::string_view data);

// Stream data decrypted as they are read, in pieces of any size. AES keeps
// back the last 16 bytes until Finish, where the padding is removed.
class StreamDecryptor {
public:
    StreamDecryptor(const SecurityHandler &handler, const CryptFilter &filter, Ref object);
    // Decrypts in, appending what is known so far to out.
    void Update(std::string_view in, std::string &out);
    // Appends the rest: the last AES block without its padding. A last block
    // whose padding is not valid is kept whole; bytes after the last whole
    // block are dropped.
    void Finish(std::string &out);

private:
    Decipher decipher_;
    std::string pending_; // AES bytes not decrypted yet (less than two blocks after Update)
};

} // namespace zorare

#endif
