// An encrypted document's security: the host's password, kept until the next
// open ends and wiped when dropped; the security handler opened from the
// newest trailer's /Encrypt and its first /ID; the strings of objects and the
// data of streams decrypted with each object's key.

#include "security.h"

#include <cstring>
#include <memory>

#include "../base/reason.h"
#include "filters.h"
#include "objectio.h"

namespace zorare {

int32_t PasswordSet(PdfHandle *handle, const char *password, int32_t length) {
    if (!handle) return ERR_BAD_PARAMETER;
    PasswordDrop(handle);
    if (!password || length == 0) return 0;
    size_t size = length < 0 ? strnlen(password, size_t(ZORARE_PASSWORD_MAX) + 1) : size_t(length);
    if (size > size_t(ZORARE_PASSWORD_MAX)) return ERR_BAD_PARAMETER;
    auto kept = std::make_unique<HostPassword>();
    kept->bytes.assign(password, password + size);
    handle->password = kept.release();
    return 0;
}

void PasswordDrop(PdfHandle *handle) {
    if (!handle) return;
    delete handle->password; // its bytes are wiped as they are freed
    handle->password = nullptr;
}

bool Encrypted(const PdfHandle *handle) { return handle && handle->document && handle->document->security; }

namespace {

// The first string of the trailer's /ID, which the file key is made with;
// empty when there is none.
std::string FirstId(PdfHandle *handle, const Value &trailer) {
    Value id, first;
    if (ResolveKey(handle, trailer, "ID", id) != 0 || !id.IsArray() || id.Size() == 0) return {};
    if (Resolve(handle, id[0], first) != 0 || !first.IsString()) return {};
    return std::string(first.Text());
}

} // namespace

int32_t SecurityOpen(PdfHandle *handle) {
    Document *doc = DocumentOf(handle);
    if (!doc || doc->securityChecked) return 0;
    doc->securityChecked = true;
    // A /Encrypt that names no object (a reference to a missing or free
    // one, or null) is no encryption, as qpdf and poppler read it.
    const Value *named = doc->trailer.Get("Encrypt");
    if (!named || named->IsNull()) return 0;
    const Value encrypt = *named; // a load below may repair the map, and replace the trailer
    Value dict = encrypt;
    if (encrypt.IsRef()) {
        XrefEntry entry;
        if (!FindEntry(handle, encrypt.ref.number, entry)) return 0;
        if (entry.kind == EntryKind::Compressed) {
            SetReason(handle, "the document is encrypted, and its encryption dictionary lies in an object stream, "
                              "which cannot be decrypted without it");
            return ERR_BAD_FORMAT;
        }
        doc->encryptObject = encrypt.ref.number;
        PdfObject object;
        if (int32_t status = LoadObject(handle, encrypt.ref.number, object)) return status;
        dict = object.value;
    }
    EncryptDictionary parsed;
    std::string reason;
    CryptResolve resolve = [handle](const Value &v, Value &out) { return Resolve(handle, v, out); };
    int32_t status = ReadEncryptDictionary(dict, resolve, parsed, reason);
    if (status == 0) {
        auto handler = std::make_unique<SecurityHandler>();
        std::optional<std::string_view> password;
        if (handle->password) password = View(handle->password->bytes);
        status = OpenSecurityHandler(parsed, FirstId(handle, doc->trailer), password, *handler, reason);
        if (status == 0) doc->security = std::move(handler);
    }
    if (status != 0) {
        // Every refusal says that the document is encrypted.
        const std::string_view Said = "the document is encrypted";
        SetReason(handle, "%s%s", reason.starts_with(Said) ? "" : "the document is encrypted: ", reason.c_str());
        return status;
    }
    // Objects parsed so far (while the map was built or repaired) kept their
    // strings and object streams their data as stored: they are read again.
    ForgetLoads(doc);
    return 0;
}

void DecryptParsedStrings(const Document &doc, PdfObject &object) {
    if (!doc.security || object.compressed || object.number <= 0 || object.number == doc.encryptObject) return;
    const Value *type = object.value.IsDict() ? object.value.Get("Type") : nullptr;
    if (type && type->IsName("XRef")) return;
    DecryptStrings(*doc.security, {object.number, object.generation}, object.value);
}

int32_t StreamDecryption(PdfHandle *handle, const PdfObject &object, std::optional<DecodeStep> &out) {
    out.reset();
    const Document *doc = DocumentOf(handle);
    if (!doc || !doc->security || !object.isStream || object.compressed) return 0;
    const Value *type = object.value.Get("Type");
    std::string_view typeName = type && type->IsName() ? type->Text() : std::string_view();
    std::optional<std::string> step;
    if (int32_t status = CryptStepOf(handle, object.value, step)) return status;
    std::optional<std::string_view> stepName;
    if (step) stepName = *step;
    std::string reason;
    const CryptFilter *filter = StreamCryptFilter(*doc->security, typeName, stepName, reason);
    if (!filter) {
        SetReason(handle, "object %d: %s", object.number, reason.c_str());
        return ERR_BAD_FORMAT;
    }
    if (filter->method == CryptMethod::Identity) return 0;
    DecodeStep decrypt{StageKind::Decrypt};
    decrypt.cipher = std::make_shared<const CipherKey>(
        ObjectCipher(*doc->security, *filter, {object.number, object.generation}));
    out = std::move(decrypt);
    return 0;
}

} // namespace zorare
