#pragma once
// Where encrypted and decrypted files go, and how the results of the
// public-key exchange are kept in the open library: the shared services
// SettingAFileName, SettingGFileName, DecodingText and SaveGdata, steered
// by the library's option flags 17, 21, 23, 26, 27, 29, 30, 32 and 33.
#include <QString>
#include <cstdint>

namespace mainwin {
class Form2State;
}

namespace pubkey {

// The output path of an encryption of DefaultFname (option flag 32) with
// extension Kakucho (no dot); "" when cancelled or no default folder exists.
QString SettingAFileName(mainwin::Form2State& form, const QString& DefaultFname,
                         const QString& Kakucho);
// The same for a decryption (option flag 33).
QString SettingGFileName(mainwin::Form2State& form, const QString& DefaultFname,
                         const QString& Kakucho);

// Delivers a received, decrypted text where option flag 17 (or the user)
// says; DefaultFname is offered when saving it as a file.
void DecodingText(mainwin::Form2State& form, const QString& MainData, const QString& DefaultFname);

// The public key used for an encryption: the key list's selected row.
struct UsedKey {
    QString title;
    QString folderKey;
};

enum TechType : int16_t { TechFile = 0, TechText = 1, TechTitle = 2 };

// Files a produced payload as a title of "$Send" (option flag 21) and
// hands the sendable text to the clipboard (23), the data pane (29) or the
// editor (30). The Data-folder copy of option 21 = 2 is the encrypted
// output Aname; option 21 = 3 encrypts Gname with the Data-folder password.
// key: the public key when one was used (else nullptr);
// Gname the encrypted source file, Aname the encrypted output,
// PublicEncode the public-key block; sharedTitle the title sent by a
// TechTitle (folder key, "\" and name), which its record names. Returns 0;
// 1 when the Data-folder copy of a text or title could not be made and the
// user chose not to send without it (nothing is filed or handed on).
int16_t SaveGdata(mainwin::Form2State& form, int16_t techType, const UsedKey* key,
                  const QString& Gname, const QString& Aname, const QString& PublicEncode,
                  const QString& sharedTitle = QString());

// The free name "name(n)" (n from 1) in a folder; see received_data.h.
QString FreeTitleName(mainwin::Form2State& form, const QString& folderKey, const QString& name);

// The main window's Form2.MakeFolderLib on the state: adds "ROOT\" + name
// unless it exists.
void MakeFolder(mainwin::Form2State& form, const QString& name);

}  // namespace pubkey
