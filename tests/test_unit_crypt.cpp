// The standard security handler against documents qpdf and pikepdf encrypt
// at test time (revisions 2 to 6, RC4 and AES, empty and set user
// passwords, metadata in the clear or not): the password each opens with,
// the file key qpdf shows, and strings and streams decrypted, whole and in
// pieces, to the plaintext qpdf reveals; AES's padding and a bad last block;
// the decode layer's decryption stage in pieces and over failed reads;
// crypt filters by name; the reasons for what is not read.

#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>

#include <map>
#include <memory>
#include <optional>
#include <random>

#include "decode/decode.h"
#include "driver/base/stream.h"
#include "driver/page/pagedecoder.h"
#include "driver/pdf/crypt.h"
#include "driver/pdf/pdftoken.h"
#include "memio.h"
#include "support.h"
#include "zorare.h"

namespace {

using namespace zorare;

constexpr const char *DebianPython = "/usr/bin/python3"; // the python3 that python3-pikepdf serves

// The parentheses and the byte above 127 make the title awkward to write as a literal string,
// which is why PlainDocument writes it in hex.
const std::string Title = "Known title: (secret) \xE9";
const std::string Content = "q 100 0 0 100 0 0 cm Q % the page's content, 56 bytes\n";
const std::string Metadata = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";

// A one-page document with an Info title, a content stream and a metadata
// stream, none compressed.
std::string PlainDocument() {
    // Body i becomes object i + 1, and the references inside the bodies count on that order: the
    // catalog is 1, the page tree 2, the page 3, the content 4, the metadata 5 and the Info
    // dictionary 6. Moving a body means changing the references and the trailer.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(Metadata.size()) + " >>\nstream\n" + Metadata +
            "\nendstream",
        "<< /Title <" +
            [] {
                std::string hex;
                char b[3];
                // The unsigned char matters: where char is signed, 0xE9 would reach the format as
                // a negative int and print as ffffffe9, cut to "ff" by the buffer of two digits
                // and a NUL.
                for (unsigned char c : Title) std::snprintf(b, sizeof b, "%02x", c), hex += b;
                return hex;
            }() +
            "> /Producer (zorare tests) >>",
    };
    std::string doc = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The offset is taken before the object's header is added, since a cross-reference entry
        // points at the number in "n 0 obj".
        offsets.push_back(doc.size());
        doc += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = doc.size();
    doc += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Each entry must be 20 bytes, as readers may seek to one by its number: 10 digits, a
        // space, 5 digits, a space, the letter, then a space and a newline as the two-byte line
        // end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        doc += line;
    }
    // /Size is one more than the highest object number, here 7 for six objects, because entry 0
    // heads the free list.
    doc += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return doc;
}

// Parses the one value that starts at the offset and ignores what follows it. A parse error fails
// the test but does not stop it, so the caller still gets a value back.
Value ParseAt(const std::string &bytes, size_t at) {
    Tokenizer tokens(bytes, at);
    Value v;
    const char *reason = "";
    EXPECT_EQ(ParseValue(tokens, v, &reason), ParseResult::Ok) << reason;
    return v;
}

// An object of an uncompressed document, found by its "n 0 obj" line: its
// value and, for a stream, its raw (still encrypted) data.
struct RawObject {
    Value value;
    std::string data;
};
RawObject FindObject(const std::string &doc, int number) {
    // The newline in front keeps a search for object 2 from stopping at "12 0 obj". Only
    // generation 0 is looked for, and the first match is taken.
    std::string header = "\n" + std::to_string(number) + " 0 obj";
    size_t at = doc.find(header);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no object " << number;
        return {};
    }
    Tokenizer tokens(doc, at + header.size());
    RawObject out;
    const char *reason = "";
    EXPECT_EQ(ParseValue(tokens, out.value, &reason), ParseResult::Ok) << reason;
    // After the value comes either the keyword stream or the object's end, which leaves data
    // empty.
    Token next = tokens.Next();
    if (next.IsKeyword("stream")) {
        // One line end, CR LF or LF, separates the keyword from the data and is not part of it. A
        // byte too many here would shift the IV and every AES block after it.
        size_t start = next.end;
        if (doc[start] == '\r') ++start;
        if (doc[start] == '\n') ++start;
        // The length has to be a direct number, as nothing here follows a reference. It is the
        // length as stored, so for AES it includes the IV and the padding.
        const Value *length = out.value.Get("Length");
        EXPECT_TRUE(length && length->IsInt());
        if (length) out.data = doc.substr(start, size_t(length->integer));
    }
    return out;
}

Value Trailer(const std::string &doc) {
    // The last trailer is the one wanted, and 7 is the length of the word. This needs a classic
    // table, which is why the documents are written with object streams disabled.
    size_t at = doc.rfind("trailer");
    EXPECT_NE(at, std::string::npos);
    return ParseAt(doc, at + 7);
}

// Two lower-case digits a byte, the form in which qpdf prints its key, so the two can be compared
// as text. It also writes /O and /U for the dictionaries made by hand below.
std::string Hex(std::string_view bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) std::snprintf(b, sizeof b, "%02x", c), out += b;
    return out;
}

// The direct values qpdf writes need no resolving.
int32_t NoResolve(const Value &v, Value &out) {
    // The value is copied out even when it is a reference, but the error returned then makes the
    // caller fail instead of reading a reference as a value.
    out = v;
    return v.IsRef() ? ERR_BAD_FORMAT : 0;
}

struct Encrypted {
    std::string doc;
    EncryptDictionary dict;
    std::string firstId;
    int info = 0, content = 0, metadata = 0; // object numbers, as the writer renumbered them
};

// Gives 0 when the key is missing or holds no reference. No object has that number, so a later
// FindObject reports the failure too and does not pick a wrong object.
int RefOf(const Value &dict, const char *key) {
    const Value *v = dict.Get(key);
    EXPECT_TRUE(v && v->IsRef()) << key;
    return v && v->IsRef() ? v->ref.number : 0;
}

// Follows the references from the trailer: to the Info dictionary, to the catalog and its
// metadata, and through the page tree to the one page's content. The writers renumber objects, so
// the numbers of PlainDocument cannot be used. The encryption dictionary is read last; if the
// trailer lacks it or the /ID, the result comes back with only doc filled.
Encrypted ReadEncrypted(const std::string &path) {
    Encrypted e;
    e.doc = ReadText(path);
    Value trailer = Trailer(e.doc);
    const Value *encrypt = trailer.Get("Encrypt");
    const Value *id = trailer.Get("ID");
    EXPECT_TRUE(encrypt && encrypt->IsRef());
    EXPECT_TRUE(id && id->IsArray() && id->Size() == 2);
    if (!encrypt || !id || id->Size() < 1) return e;
    // Only the first of the two /ID strings goes into the key, up to revision 4; the second may
    // change whenever a file is saved.
    e.firstId = std::string((*id)[0].Text());
    e.info = RefOf(trailer, "Info");
    Value catalog = FindObject(e.doc, RefOf(trailer, "Root")).value;
    e.metadata = RefOf(catalog, "Metadata");
    Value pages = FindObject(e.doc, RefOf(catalog, "Pages")).value;
    const Value *kids = pages.Get("Kids");
    EXPECT_TRUE(kids && kids->IsArray() && kids->Size() == 1);
    if (kids && kids->Size() == 1) e.content = RefOf(FindObject(e.doc, (*kids)[0].ref.number).value, "Contents");
    std::string reason;
    EXPECT_EQ(ReadEncryptDictionary(FindObject(e.doc, encrypt->ref.number).value, NoResolve, e.dict, reason), 0) << reason;
    return e;
}

// One way to encrypt the plain document, with what the result must show: the revision read from
// its dictionary, and whether its metadata stream is stored as it is.
struct Encryption {
    const char *what;
    std::string command; // makes %out from %in
    const char *user;
    const char *owner;
    int revision;
    bool clearMetadata;
};

// Leaves streams uncompressed, so that decrypting one gives its content at once with no filter
// left to undo. The argument holds the user password, the owner password and the key length, in
// qpdf's order, then any options.
std::string Qpdf(const std::string &encrypt) {
    return "qpdf --allow-weak-crypto --object-streams=disable --compress-streams=n --encrypt " + encrypt + " -- %in %out";
}

// The passwords go into Python string literals inside a single-quoted shell argument, so they must
// hold no quotes or backslashes. The metadata argument says whether to encrypt it, the opposite of
// Encryption's clearMetadata: false here goes with true there.
std::string Pikepdf(const std::string &user, const std::string &owner, int r, bool metadata) {
    return std::string(DebianPython) +
           " -c 'import pikepdf, sys; p = pikepdf.open(sys.argv[1]); p.save(sys.argv[2], compress_streams=False, "
           "object_stream_mode=pikepdf.ObjectStreamMode.disable, encryption=pikepdf.Encryption(user=\"" +
           user + "\", owner=\"" + owner + "\", R=" + std::to_string(r) + ", aes=True, metadata=" +
           (metadata ? "True" : "False") + "))' %in %out";
}

// The empty user password is written as '' in a command, so that the shell still passes it as an
// argument; otherwise the owner password would be taken for the user's.
const std::vector<Encryption> &Encryptions() {
    static const std::vector<Encryption> cases = {
        {"R2 RC4 40 bits, empty user password", Qpdf("'' owner 40"), "", "owner", 2, false},
        {"R2 RC4 40 bits, user password", Qpdf("user owner 40"), "user", "owner", 2, false},
        {"R3 RC4 128 bits, empty user password", Qpdf("'' owner 128 --use-aes=n"), "", "owner", 3, false},
        {"R3 RC4 128 bits, user password", Qpdf("user owner 128 --use-aes=n"), "user", "owner", 3, false},
        {"R4 RC4 128 bits", Qpdf("user owner 128 --force-V4 --use-aes=n"), "user", "owner", 4, false},
        {"R4 AES-128, empty user password", Qpdf("'' owner 128 --use-aes=y"), "", "owner", 4, false},
        {"R4 AES-128, metadata in the clear", Qpdf("user owner 128 --use-aes=y --cleartext-metadata"), "user", "owner",
         4, true},
        {"R5 AES-256", Qpdf("user owner 256 --force-R5"), "user", "owner", 5, false},
        {"R6 AES-256, empty user password", Qpdf("'' owner 256"), "", "owner", 6, false},
        {"R6 AES-256, user password", Qpdf("user owner 256"), "user", "owner", 6, false},
        {"R6 AES-256, metadata in the clear", Qpdf("user owner 256 --cleartext-metadata"), "user", "owner", 6, true},
        {"pikepdf R4 AES-128, metadata in the clear", Pikepdf("", "owner", 4, false), "", "owner", 4, true},
        {"pikepdf R6 AES-256", Pikepdf("user", "owner", 6, true), "user", "owner", 6, false},
    };
    return cases;
}

std::string Substitute(std::string command, const std::string &in, const std::string &out) {
    // Each placeholder is replaced once, and a command without one would throw, since find then
    // gives npos. Paths are quoted for the shell.
    command.replace(command.find("%in"), 3, ShellQuote(in));
    command.replace(command.find("%out"), 4, ShellQuote(out));
    return command;
}

TEST(SecurityHandler, OpensQpdfAndPikepdfDocumentsAndDecryptsThem) {
    TempDir dir;
    WriteText(dir / "plain.pdf", PlainDocument());
    int n = 0;
    for (const Encryption &c : Encryptions()) {
        SCOPED_TRACE(c.what);
        std::string out = dir / ("enc" + std::to_string(++n) + ".pdf");
        // The leading :: is needed: in a TEST body a plain Run would name the member of
        // testing::Test, not the helper that runs a command.
        CommandResult made = ::Run(Substitute(c.command, dir / "plain.pdf", out));
        ASSERT_EQ(made.status, 0) << made.output;
        Encrypted e = ReadEncrypted(out);
        EXPECT_EQ(e.dict.r, c.revision);

        // The password each attempt opens with, or why it does not open.
        struct Attempt {
            // No password and an empty one are different inputs: nullopt is what a caller gives
            // who has none to offer, and it decides which of the two refusals is reported.
            std::optional<std::string_view> password;
            PasswordKind opens; // None: refused
            const char *reason;
        };
        // With an empty user password each attempt is expected to open as the user, even those
        // with the owner password or a wrong one. So the empty password has to win over the one
        // given.
        bool emptyUser = *c.user == '\0';
        const Attempt attempts[] = {
            {std::nullopt, emptyUser ? PasswordKind::User : PasswordKind::None, "the document is encrypted and needs a password"},
            {std::string_view(c.user), PasswordKind::User, ""},
            {std::string_view(c.owner), emptyUser ? PasswordKind::User : PasswordKind::Owner, ""},
            {std::string_view("wrong"), emptyUser ? PasswordKind::User : PasswordKind::None,
             "the document is encrypted, and the password given does not open it"},
        };
        SecurityHandler handler;
        for (const Attempt &a : attempts) {
            SCOPED_TRACE(a.password ? std::string(*a.password) : "(no password)");
            std::string reason;
            int32_t status = OpenSecurityHandler(e.dict, e.firstId, a.password, handler, reason);
            if (a.opens == PasswordKind::None) {
                EXPECT_EQ(status, ERR_BAD_FORMAT);
                EXPECT_EQ(reason, a.reason);
                continue;
            }
            ASSERT_EQ(status, 0) << reason;
            EXPECT_EQ(handler.opened, a.opens);
        }

        // The file key is qpdf's.
        std::string reason;
        // Opened once more because the last attempt above may have been a refusal. The steps below
        // need a handler that is known to be open.
        ASSERT_EQ(OpenSecurityHandler(e.dict, e.firstId, std::string_view(c.owner), handler, reason), 0) << reason;
        CommandResult shown = ::Run("qpdf --show-encryption-key --show-encryption --password=" + ShellQuote(c.owner) + " " +
                                  ShellQuote(out));
        // The newline closes the match, so a key that is only the first part of qpdf's does not
        // pass.
        EXPECT_NE(shown.output.find("Encryption key = " + Hex(View(handler.fileKey)) + "\n"), std::string::npos) << shown.output;
        if (c.revision >= 5) {
            // From revision 5 on the dictionary carries the permissions encrypted under the file
            // key as well, which gives a second check that the key is right.
            EXPECT_TRUE(handler.permsChecked);
        }

        // The Info dictionary's title, decrypted in place.
        RawObject info = FindObject(e.doc, e.info);
        ASSERT_NE(info.value.Get("Title"), nullptr);
        // Shows that the stored title really was encrypted; without this, a DecryptStrings that
        // did nothing would pass on a plain file.
        EXPECT_NE(info.value.Get("Title")->Text(), Title);
        // The object's number and generation must be those of the object holding the strings, as
        // RC4 and AES-128 mix them into the key. One call handles each string of the dictionary,
        // so Producer is checked as well.
        DecryptStrings(handler, {e.info, 0}, info.value);
        EXPECT_EQ(info.value.Get("Title")->Text(), Title);
        EXPECT_EQ(info.value.Get("Producer")->Text(), "zorare tests");

        // The content stream as qpdf decrypts it, whole and in pieces.
        RawObject content = FindObject(e.doc, e.content);
        const CryptFilter *filter = StreamCryptFilter(handler, "", std::nullopt, reason);
        ASSERT_NE(filter, nullptr) << reason;
        std::string whole = DecryptData(handler, *filter, {e.content, 0}, content.data);
        CommandResult revealed = ::Run("qpdf --show-object=" + std::to_string(e.content) +
                                     " --filtered-stream-data --password=" + ShellQuote(c.owner) + " " + ShellQuote(out));
        EXPECT_EQ(whole, revealed.output);
        EXPECT_EQ(whole, Content);
        // Pieces of one byte, of a size that never fits the 16-byte blocks, of one block, and of
        // two blocks and a byte. They split the IV and the blocks in different places, yet the
        // output must be the same.
        for (size_t piece : {1, 7, 16, 33}) {
            // A new decryptor for each size, since it carries the cipher's state and any
            // unfinished block from one Update to the next.
            StreamDecryptor decryptor(handler, *filter, {e.content, 0});
            std::string pieces;
            for (size_t at = 0; at < content.data.size(); at += piece)
                decryptor.Update(std::string_view(content.data).substr(at, piece), pieces);
            decryptor.Finish(pieces);
            EXPECT_EQ(pieces, Content) << "pieces of " << piece;
        }

        // The metadata stream, in the clear or decrypted, as qpdf reveals it
        // (pikepdf writes metadata of its own).
        RawObject metadata = FindObject(e.doc, e.metadata);
        filter = StreamCryptFilter(handler, "Metadata", std::nullopt, reason);
        ASSERT_NE(filter, nullptr) << reason;
        // Metadata in the clear shows up as the Identity method, so the same DecryptData call
        // below serves both cases and then returns the bytes unchanged.
        EXPECT_EQ(filter->method == CryptMethod::Identity, c.clearMetadata);
        revealed = ::Run("qpdf --show-object=" + std::to_string(e.metadata) + " --filtered-stream-data --password=" +
                         ShellQuote(c.owner) + " " + ShellQuote(out));
        // The stored bytes equal the revealed ones exactly when they were left in the clear, which
        // checks the file itself and not only the filter chosen.
        EXPECT_EQ(metadata.data == revealed.output, c.clearMetadata);
        EXPECT_EQ(DecryptData(handler, *filter, {e.metadata, 0}, metadata.data), revealed.output);
        if (c.command.rfind("qpdf", 0) == 0) {
            EXPECT_EQ(revealed.output, Metadata);
        }
    }
}

// AES-256 data made here: the object key of /AESV3 is the file key.
std::string AesEncrypt(const std::string &key, const std::string &iv, std::string plain) {
    // The plaintext must be a multiple of 16 bytes, as CBC works on whole blocks and nothing is
    // padded here. The cases add their own padding, and so can make it wrong on purpose.
    aes256_ctx ctx;
    aes256_set_encrypt_key(&ctx, reinterpret_cast<const uint8_t *>(key.data()));
    // cbc_encrypt overwrites the chaining block as it goes, so it gets a copy and the IV itself
    // can still be put in front of the result.
    std::string chain = iv;
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(aes256_encrypt), 16,
                reinterpret_cast<uint8_t *>(chain.data()), plain.size(), reinterpret_cast<uint8_t *>(plain.data()),
                reinterpret_cast<const uint8_t *>(plain.data()));
    return iv + plain;
}

TEST(SecurityHandler, AesPaddingAndABadLastBlockAreTakenAsQpdfTakesThem) {
    SecurityHandler handler;
    // 32 bytes, the 256 bits AES-256 takes. With this method the object number has no part in the
    // key, so {1, 0} below could be any object.
    handler.fileKey = SecretBytes(32, '\x5A');
    const std::string key(View(handler.fileKey));
    const CryptFilter aes{"StdCF", CryptMethod::Aes256};
    const std::string iv = "0123456789abcdef";
    const std::string text = "twenty-one bytes here";  // 21: 11 bytes of padding
    const std::string block = "sixteen bytes!!!";       // 16: a whole block of padding
    // The data as stored, IV first, and what must come out. In the case with "\r\n" the data is 16
    // + 32 + 2 = 50 bytes: the 2 extra bytes go first, and only then is the last whole block read
    // as padding, leaving 21 bytes.
    struct Case {
        const char *what;
        std::string data;
        std::string plain;
    } cases[] = {
        {"padding removed", AesEncrypt(key, iv, text + std::string(11, '\x0B')), text},
        {"a whole block of padding", AesEncrypt(key, iv, block + std::string(16, '\x10')), block},
        {"a last block that is no padding is kept", AesEncrypt(key, iv, block + block), block + block},
        {"padding of 0 is no padding", AesEncrypt(key, iv, block + std::string(15, 'x') + '\0'),
         block + std::string(15, 'x') + '\0'},
        {"bytes after the last whole block are dropped",
         AesEncrypt(key, iv, text + std::string(11, '\x0B')) + "\r\n", text},
        {"the IV alone", iv, ""},
        {"less than the IV", "0123", ""},
        {"nothing", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecryptData(handler, aes, {1, 0}, c.data), c.plain);
        // The same cases in pieces. Whether a block is the last is known only at Finish, so
        // padding cannot be removed during Update. For the empty case Update is never called, and
        // Finish alone must give nothing.
        for (size_t piece : {1, 5, 16, 17}) {
            StreamDecryptor decryptor(handler, aes, {1, 0});
            std::string out;
            for (size_t at = 0; at < c.data.size(); at += piece) decryptor.Update(std::string_view(c.data).substr(at, piece), out);
            decryptor.Finish(out);
            EXPECT_EQ(out, c.plain) << "pieces of " << piece;
        }
    }
}

// The decode layer's decryption stage over a document's bytes, pulled as the
// page reader pulls it (from where the last pull left off, in pieces of any
// size): the plaintext, and a read that fails once loses nothing.
TEST(SecurityHandler, TheDecryptionStageGivesThePlainBytesWhateverTheReadsDo) {
    SecurityHandler handler;
    handler.fileKey = SecretBytes(32, '\x5A');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::string plain(5000, '\0');
    for (char &c : plain) c = char(random());
    const CryptFilter rc4{"StdCF", CryptMethod::Rc4}, aes{"StdCF", CryptMethod::Aes256};
    // RC4 encrypts as it decrypts; AES-256's object key is the file key.
    const std::string key(View(handler.fileKey));
    // 5000 is 312 blocks and 8 bytes, so the AES data takes 8 bytes of padding and the IV: 5024
    // bytes in all. The RC4 data is encrypted for object 9, generation 0, and the step below must
    // name the same object or get another key.
    const std::pair<const CryptFilter *, std::string> stored[] = {
        {&rc4, DecryptData(handler, rc4, {9, 0}, plain)},
        {&aes, AesEncrypt(key, "0123456789abcdef", plain + std::string(8, '\x08'))},
    };
    int file = 0;
    for (const auto &[filter, data] : stored) {
        // The largest piece is more than the whole data, so one pull may ask for all of it; the
        // smallest takes thousands of pulls.
        for (int32_t piece : {1, 17, 512, 5000, 70000}) {
            for (int failAt : {0, 1, 3}) {
                SCOPED_TRACE("method " + std::to_string(int(filter->method)) + ", pieces of " + std::to_string(piece) +
                             ", read " + std::to_string(failAt) + " fails");
                const std::string name = "decryption-stage-" + std::to_string(++file);
                MemPut(name, data);
                PdfHandle handle{};
                handle.io = MemIOFns();
                handle.file = handle.io.open(name.c_str(), 0, 0, nullptr, 0);
                DecodeStep step{StageKind::Decrypt};
                step.cipher = std::make_shared<const CipherKey>(ObjectCipher(handler, *filter, {9, 0}));
                const int32_t length = int32_t(data.size());
                // The chain counts this down as it takes stored bytes, so length - remaining is
                // where the next read must start.
                int32_t remaining = length;
                DecodeChain chain;
                ASSERT_EQ(ChainStart(chain, {&step, 1}, DocumentReader(&handle), &remaining, 0), 0);
                MemFailAt(MemCall::Read, failAt, ERR_READ);
                std::string out;
                std::vector<uint8_t> buffer(static_cast<size_t>(piece));
                int failures = 0;
                // The limit on calls ends the test with a failed comparison if the chain never
                // finishes, instead of hanging.
                for (int calls = 0; !ChainFinished(chain) && calls < 100000; ++calls) {
                    // Done before each pull, as the page reader does, so that after a failed read
                    // the next one starts at the first byte not yet taken and does not depend on
                    // where the file was left.
                    StreamSeek(&handle, length - remaining, 0);
                    int32_t r = ChainPull(chain, buffer.data(), piece);
                    if (r < 0) {
                        EXPECT_EQ(r, ERR_READ);
                        ++failures;
                        continue;
                    }
                    out.append(reinterpret_cast<const char *>(buffer.data()), size_t(r));
                }
                // Clears the failure before the next round, which shares the in-memory files.
                MemFailAt(MemCall::Read, 0, 0);
                handle.io.close(handle.file);
                EXPECT_EQ(out, plain);
                // At most one, not exactly one: with large pieces the data may be read in fewer
                // than three reads, and the third never comes.
                EXPECT_LE(failures, 1);
                if (failAt == 1) {
                    EXPECT_EQ(failures, 1) << "the first read fails";
                }
            }
        }
    }
}

// An /Encrypt dictionary as text, read with references resolved from objects.
EncryptDictionary Dictionary(const std::string &text, const std::map<int, std::string> &objects = {}) {
    CryptResolve resolve = [&](const Value &v, Value &out) {
        if (!v.IsRef()) {
            out = v;
            return 0;
        }
        auto it = objects.find(v.ref.number);
        // The cast gives each return of the lambda the same type, which a deduced return type
        // requires. A reference to an object not in the map is an error, not a null value.
        if (it == objects.end()) return int32_t(ERR_BAD_FORMAT);
        out = ParseAt(it->second, 0);
        return 0;
    };
    EncryptDictionary dict;
    std::string reason;
    // Reading must succeed even for the dictionaries that the last test wants refused; their
    // refusal comes later, from OpenSecurityHandler.
    EXPECT_EQ(ReadEncryptDictionary(ParseAt(text, 0), resolve, dict, reason), 0) << reason;
    return dict;
}

TEST(SecurityHandler, CryptFiltersByNameAndStreamsLeftInTheClear) {
    const std::string o(32, 'o'), u(32, 'u');
    // /CF through a reference, two filters, strings by the second.
    EncryptDictionary dict = Dictionary("<< /Filter /Standard /V 4 /R 4 /Length 128 /P -4 /O <" + Hex(o) + "> /U <" +
                                            Hex(u) + "> /CF 9 0 R /StmF /StdCF /StrF /Other >>",
                                        {{9, "<< /StdCF << /CFM /AESV2 /Length 16 >> /Other << /CFM /V2 /Length 128 >> >>"}});
    ASSERT_EQ(dict.filters.size(), 2u);
    EXPECT_EQ(dict.filters[1].name, "Other");
    // The filter's /Length is kept as written, 128, and not converted, though the other filter
    // gives its own as 16.
    EXPECT_EQ(dict.filters[1].length, 128);
    EXPECT_EQ(dict.stmF, "StdCF");
    EXPECT_EQ(dict.strF, "Other");

    SecurityHandler handler;
    // Filled in by hand and never opened: choosing a filter needs the names and methods but no
    // key.
    handler.streams = {"StdCF", CryptMethod::Aes128};
    handler.strings = {"Other", CryptMethod::Rc4};
    handler.filters = {handler.streams, handler.strings};
    // Needed for the metadata case below: with it true, a stream of type Metadata would be
    // encrypted like others.
    handler.encryptMetadata = false;
    struct Case {
        const char *what;
        std::string_view type;
        // Three states: nullopt for a stream with no /Crypt step, an empty name for a step without
        // /Name, and otherwise the name to look up in /CF.
        std::optional<std::string_view> cryptStep;
        CryptMethod method; // Identity
        bool refused;
    } cases[] = {
        {"a stream: /StmF", "", std::nullopt, CryptMethod::Aes128, false},
        {"a cross-reference stream is never encrypted", "XRef", std::nullopt, CryptMethod::Identity, false},
        {"metadata left in the clear", "Metadata", std::nullopt, CryptMethod::Identity, false},
        {"its own /Crypt filter", "", std::string_view("Other"), CryptMethod::Rc4, false},
        {"a /Crypt filter without /Name", "", std::string_view(""), CryptMethod::Identity, false},
        {"a /Crypt filter named Identity", "", std::string_view("Identity"), CryptMethod::Identity, false},
        {"a /Crypt filter /CF does not have", "", std::string_view("Missing"), CryptMethod::Identity, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const CryptFilter *filter = StreamCryptFilter(handler, c.type, c.cryptStep, reason);
        if (c.refused) {
            // A missing filter gives null and a reason. Falling back to Identity would pass
            // encrypted bytes on as plain ones.
            EXPECT_EQ(filter, nullptr);
            EXPECT_EQ(reason, "its /Crypt filter /Missing is not in the encryption dictionary's /CF");
            continue;
        }
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->method, c.method);
    }
}

TEST(SecurityHandler, WhatIsNotReadIsRefusedWithItsCause) {
    // Filler of the right 32 bytes, so that each case fails for the one thing it names and not for
    // a short /O or /U. No password is given either, so each cause must be found before the
    // handler gets as far as asking for one.
    const std::string o = "<" + Hex(std::string(32, 'o')) + ">", u = "<" + Hex(std::string(32, 'u')) + ">";
    const std::string ou = " /O " + o + " /U " + u + " /P -4";
    struct Case {
        const char *what;
        std::string dict;
        const char *reason;
    } cases[] = {
        {"another handler", "<< /Filter /FooSecurity /V 2 /R 3" + ou + " >>", "the security handler /FooSecurity is not read"},
        {"no handler", "<< /V 2 /R 3" + ou + " >>", "the security handler /(none) is not read"},
        {"a later revision", "<< /Filter /Standard /V 5 /R 7" + ou + " >>",
         "revision 7 of the standard security handler is not read"},
        {"an unpublished algorithm", "<< /Filter /Standard /V 3 /R 3" + ou + " >>", "encryption /V 3 is not read"},
        {"AES-256's revision under /V 4", "<< /Filter /Standard /V 4 /R 6" + ou + " >>",
         "revision 6 of the standard security handler does not go with /V 4"},
        {"a key longer than RC4's 128 bits", "<< /Filter /Standard /V 2 /R 3 /Length 256" + ou + " >>",
         "its encryption key length of 256 bits is not read"},
        {"a short /O", "<< /Filter /Standard /V 2 /R 3 /O <0102> /U " + u + " /P -4 >>",
         "its encryption dictionary's /O, /U, /OE or /UE is too short"},
        {"/StmF not in /CF", "<< /Filter /Standard /V 4 /R 4" + ou + " /CF << /StdCF << /CFM /AESV2 >> >> /StmF /Else >>",
         "the crypt filter /Else is not in the encryption dictionary's /CF"},
        {"an unknown method", "<< /Filter /Standard /V 4 /R 4" + ou + " /CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF >>",
         "the crypt filter method /Rot13 is not read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SecurityHandler handler;
        std::string reason;
        // The reason is compared as well as the status, because each refusal returns the same
        // ERR_BAD_FORMAT and only the text tells them apart.
        EXPECT_EQ(OpenSecurityHandler(Dictionary(c.dict), "", std::nullopt, handler, reason), ERR_BAD_FORMAT);
        EXPECT_EQ(reason, c.reason);
    }
}

} // namespace
