// Received text fed to the public-key text-block readers: block finding,
// unpacking and the key and message parsers.
//
// Input: one byte choosing the block kind, the rest decoded as CP932 (as a
// received file would be). A found block must lie inside the text (its
// line ends and quote marks made plain) and start with its header; an
// unpacked text holds digits and TABs only and packs back to itself; a
// parsed key or message has its full size.
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "platform/codec.h"
#include "pubkey/key_texts.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 4;
    const QString text =
        platform::fromCp932(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));

    QString block = QStringLiteral("unchanged");
    int16_t status = 3;
    QString body;
    if (kind == 0) body = pubkey::TvMain::FindEncodedBlock(text, block, status);
    if (kind == 1) body = pubkey::TvMain::FindSecretKeyBlock(text, block, status);
    if (kind == 2) body = pubkey::TvMain::FindPublicKeyBlock(text, block, status);
    if (kind == 3) {
        body = text;  // a bare body, as the title readers pass it
        status = 0;
    } else if (status == -1) {
        check(body.isEmpty() && block == QStringLiteral("unchanged"));
        return 0;
    } else {
        check(status == 0);
        // Found in the received text with its line ends and quote marks
        // made plain, as the readers search it.
        check(pubkey::TvMain::NormalizeReceivedText(text).contains(block) &&
              block.startsWith(pubkey::TvMain::kHeaderLine));
        // One pass of CR LF removal, as the readers do: "\r\r\n\n" leaves
        // a CR LF, which the unpacker then refuses.
        check(body.size() < block.size());
    }

    bool ok = false;
    const QString plain = pubkey::TvPress::UnpackKeyText(body, {}, 0, 0, &ok);
    if (!ok) {
        check(plain.isEmpty());
        return 0;
    }
    for (QChar ch : plain) check(ch == QLatin1Char('\t') || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')));
    if (plain.endsWith(QLatin1Char('\t'))) {
        QString again = plain;
        QString packed = pubkey::TvPress::PackKeyText(again);
        packed.remove(QStringLiteral("\r\n"));
        bool ok2 = false;
        check(pubkey::TvPress::UnpackKeyText(packed, {}, 0, 0, &ok2) == plain && ok2);
    }

    try {
        const pubkey::PublicKey key = pubkey::ParsePublicKey(plain);
        check(key.rows.size() == 128);
    } catch (const pubkey::KeyTextError&) {
    }
    try {
        const pubkey::SecretKey key = pubkey::ParseSecretKey(plain);
        check(key.elements.size() == 128);
    } catch (const pubkey::KeyTextError&) {
    }
    try {
        const auto blocks = pubkey::ParseMessage(plain);
        check(!blocks.empty() && blocks.size() <= size_t(pubkey::kMaxMessageBlocks));
    } catch (const pubkey::KeyTextError&) {
    }
    return 0;
}
