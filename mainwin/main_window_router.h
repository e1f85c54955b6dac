#pragma once
// Form2Router: the program's menu and toolbar commands. It carries out the
// routes of main_window_routes.h, offering a route only when the command it runs
// is there: a command of another part of the program when its entry in
// neighbours() is filled, the transfer commands that need the macro runner
// when the runner is installed, and the paper-backup program when it is
// installed.
#include "mainwin/main_window_routes.h"
#include "mainwin/neighbours.h"

namespace mainwin {

class Form2State;

class Form2Router : public Form2Commands {
public:
    static Form2Router& instance();

    // Whether a route's command exists.
    bool Offers(const Route& route) const;
    // Runs a route on the main window's state; a route that is not
    // offered does nothing.
    void Run(Form2State& form, const Route& route);

    bool OffersMenu(const QString& control, int index) const override;
    void RunMenu(Form2& window, const QString& control, int index) override;
    bool OffersButton(const QString& key) const override;
    void RunButton(Form2& window, const QString& key) override;
    // Command states are the window's own (TQ5Form2BV::SetForm2Info).
    void SetForm2Info(Form2&) override {}

private:
    void importOldLibrary();
};

// Opens the program's help page beside the program, or tells the user
// that it is not installed.
void OpenProgramHelp();

// Makes Form2Router the main window's commands (neighbours().commands).
void installForm2Router();

}  // namespace mainwin
