// An encrypted document's security, around the standard security handler
// (crypt.h): the password a host gives for its next open, the handler
// opened when the document is, strings decrypted as objects are parsed, and
// the stage that decrypts a stream's data before every filter.
#ifndef ZORARE_SECURITY_H
#define ZORARE_SECURITY_H

#include <cstdint>
#include <optional>

#include "../../decode/decode.h"
#include "objects.h"

namespace zorare {

// The password a host gave (ZorAreSetPassword): the handle holds it until
// its next document open ends.
struct HostPassword {
    SecretBytes bytes;
};

// Keeps a copy of length bytes at password (a negative length: up to its
// NUL) for the handle's next open, dropping one kept before; a null
// password or a length of 0 only drops. 0, or ERR_BAD_PARAMETER (no handle,
// longer than ZORARE_PASSWORD_MAX); a failed allocation throws.
int32_t PasswordSet(PdfHandle *handle, const char *password, int32_t length);
// Wipes and drops the handle's password; safe when it has none.
void PasswordDrop(PdfHandle *handle);

// When the newest trailer's /Encrypt names a dictionary, opens the document's
// security handler with the empty password or the host's: from then on
// objects parsed at an offset have their strings decrypted and streams their
// data. Once per document, when its map and trailer are known. 0, or
// ERR_BAD_FORMAT with the reason (a password is needed, the one given does
// not open it, the handler is not one that is read).
int32_t SecurityOpen(PdfHandle *handle);
// True when the open document is encrypted.
bool Encrypted(const PdfHandle *handle);
// Decrypts the strings of an object parsed from the document's text: not
// those of the /Encrypt dictionary or of a cross-reference stream's
// dictionary, nor of objects read from an object stream.
void DecryptParsedStrings(const Document &doc, PdfObject &object);
// The stage that decrypts a stream's data, first in its chain: none for a
// document that is not encrypted or data left in the clear (a cross-reference
// stream, metadata the document keeps in the clear, the Identity filter).
// The filter is /StmF, or the one a /Crypt step beginning the stream's
// /Filter names. 0, or ERR_BAD_FORMAT with a reason naming a crypt filter
// that /CF does not hold.
int32_t StreamDecryption(PdfHandle *handle, const PdfObject &object, std::optional<DecodeStep> &out);

} // namespace zorare

#endif
