/*
 * Gathers pointers to the main window's widgets and menu actions in one struct, so that other code
 * can reach them without knowing the window. inputControls holds pointers to members, not widgets,
 * and so picks an input field by index from whichever FormControls it is applied to.
 * CalculationControl indexes it with an InputField value, which ties its order to that enumeration
 * as well.
 */
#pragma once

#include <array>

// Declarations are enough, as only pointers to these classes are used here.
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

class ProgressArea;

// The controls of the main window under their control names; each widget's
// objectName is the same name.
struct FormControls {
    // Everything starts as null and nothing here deletes a widget; the pointers have to be filled
    // in before the struct is used.
    QLabel *Label7 = nullptr;
    QLineEdit *corralradius = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *diffcoef = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *conc = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *refillflux = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *tinc = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *tmax = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *xtaldensity = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *savetheta = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label10 = nullptr;
    QLineEdit *savetime = nullptr;
    QLabel *Label12 = nullptr;
    QPushButton *Calculate = nullptr;
    QPushButton *AbortCalculation = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *Quit = nullptr;
    QLabel *lblProg = nullptr;
    ProgressArea *Picture1 = nullptr;
    QLabel *lblpct = nullptr;
    QFrame *Shape2 = nullptr;
    QLabel *Label13 = nullptr;
    // This field and the other three starting with txt show results: runCalculation clears them
    // when a run starts.
    QLineEdit *txtmostprob = nullptr;
    QLabel *Label14 = nullptr;
    QLineEdit *txtmarea = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *lblmost = nullptr;
    QLineEdit *txtm2prob = nullptr;
    QLabel *Label15 = nullptr;
    QLineEdit *txtm2area = nullptr;

    QAction *mnucalc = nullptr;
    QAction *mnuAbort = nullptr;
    QAction *mnuPrint = nullptr;
    QAction *mnuQuit = nullptr;
};

// The nine input fields, in the order of inputFields (model/InputFields.h).
inline constexpr std::array<QLineEdit * FormControls::*, 9> inputControls{
    &FormControls::corralradius, &FormControls::diffcoef,  &FormControls::conc,
    &FormControls::refillflux,   &FormControls::tinc,      &FormControls::tmax,
    &FormControls::xtaldensity,  &FormControls::savetheta, &FormControls::savetime};

} // namespace tarnwick
