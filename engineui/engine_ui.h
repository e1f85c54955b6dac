#pragma once
// The engine's windows as its entry class opens them. The engine library
// installs them when it is loaded: its jobs then show the progress window,
// and InterFace::ShowWizard opens the wizards, the password window for
// dropped items and the settings dialog.
#include "engine/engine_windows.h"

namespace engineui {

class EngineUiWindows : public engine::EngineWindows {
public:
    void wizard01SetPassing(const QString& text) override;
    void wizard01GetCommandIng(bool flag) override;
    void wizard01Show(bool modal) override;
    void wizard01Unload() override;
    void wizard03SetPassing(const QString& text) override;
    void wizard03GetCommandIng() override;
    void wizard03Show(bool modal) override;
    void wizard03Unload() override;
    void passFrmHideConfirmation() override;
    void passFrmShowModal() override;
    void passFrmRunDropped(const QString& text) override;
    bool wizardIsOpen(int index) const override;

    void setFrmShowModal() override;
    void setFrmRelease() override;
    void listListUnload() override;
};

EngineUiWindows& engineUiWindows();
// Installs the settings dialog and the progress window into the engine.
void InstallEngineUi();

}  // namespace engineui
