#pragma once
// The engine's own windows as InterFace::ShowWizard drives them: the
// encryption wizard (Wizard01), the decryption wizard (Wizard03), the
// password window for dropped files (PassFrm), the settings dialog
// (SetFrm) and the scratch list (ListList). The engine's user interface installs an implementation; until
// one is installed ShowWizard does nothing.
#include <QString>

namespace engine {

class EngineWindows {
public:
    virtual ~EngineWindows() = default;

    // Encryption wizard: stores a text (a dropped-path list begins with
    // NUL); adds one row per stored path; shows it (modal: returns when it
    // closed); unloads it.
    virtual void wizard01SetPassing(const QString& text) = 0;
    virtual void wizard01GetCommandIng(bool flag) = 0;
    virtual void wizard01Show(bool modal) = 0;
    virtual void wizard01Unload() = 0;

    // Decryption wizard, likewise.
    virtual void wizard03SetPassing(const QString& text) = 0;
    virtual void wizard03GetCommandIng() = 0;
    virtual void wizard03Show(bool modal) = 0;
    virtual void wizard03Unload() = 0;

    // Password window: hiding its confirmation box makes it decrypt; shown
    // modal.
    virtual void passFrmHideConfirmation() = 0;
    virtual void passFrmShowModal() = 0;
    // The password window for a dropped-path list (NUL, then the paths):
    // shown modal, it runs those paths only, never the rows of a wizard.
    virtual void passFrmRunDropped(const QString& text) = 0;
    // True while wizard 1 or 3 is open on the screen.
    virtual bool wizardIsOpen(int index) const = 0;

    // Settings dialog, shown modal; released afterwards so that the next
    // call gets a fresh one.
    virtual void setFrmShowModal() = 0;
    virtual void setFrmRelease() = 0;

    // The scratch list: unloaded (emptied and released) when an N type
    // encryption ends done or stopped.
    virtual void listListUnload() {}
};

// The installed windows, or nullptr.
EngineWindows* engineWindows();
// Installs windows (not owned); nullptr removes them.
void setEngineWindows(EngineWindows* windows);

}  // namespace engine
