#pragma once
// The main window's public-key commands: export a public key, encrypt and
// decrypt with the selected title's password, make a key pair, decode
// received text, register received public keys, open the public-key window
// for sending, and show the content of stored encrypted titles. Each works
// on the main window's state and takes the menu's or the toolbar's index.
#include <QString>
#include <cstdint>

namespace mainwin {
class Form2State;
}

namespace pubkey {

class PublicKeyCommands {
public:
    explicit PublicKeyCommands(mainwin::Form2State& form) : f_(form) {}

    // 1 save as a *.pub file, 2 move into a key file of the Data folder.
    void OutputPublicKey(int16_t Index);
    // 1 clipboard, 2 file.
    void SelectTitOfDecode(int16_t Index);
    // 1 editor, 2 clipboard, 3 file to *.CVT, 5 file to *.CV1.
    void SelectTitOfEncode(int16_t Index);
    // 1 personal pair in "$System", 2 extra pair in the root.
    void MakePubSecKey(int16_t Index);
    // 1 clipboard, 2 file.
    void SelfSelectionKey(int16_t Index);
    void ReceiveAUTO(int16_t Index);
    // 1 text, 2 file, 3 share the selected title.
    void EncodeIV(int16_t Index);
    // The text a title refers to in its Data-folder file (display modes
    // 0-3).
    QString GetLinkTit(const QString& kind, const QString& data, int16_t Mode);

private:
    // Master index of the selected title, 0 when none.
    int selectedTitle();
    // The selected title's password; false (after the message when the
    // item is empty) when there is none.
    bool selectedPassword(QString& password);
    // The received text from the clipboard (1) or a file (2); false when
    // the user cancelled.
    bool receivedText(int16_t Index, QString& text);

    mainwin::Form2State& f_;
};

// Installs the commands, the linked-title reader and the clearing of the
// exchange record into the main window's neighbours.
void installPublicKeyCommands();

}  // namespace pubkey
