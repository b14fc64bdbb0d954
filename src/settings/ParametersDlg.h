// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters dialog: the function kind, coefficients, start value,
// increment and the ten memories, with a live preview of the formula.
#pragma once

#include "image/Dib.h"
#include "machine/NuvraMachine.h"
#include "platform/dialog.h"

#include <array>

class CParametersDlg : public CDialog {
public:
    explicit CParametersDlg(CWnd* pParent = nullptr);

    CDib m_dibOverX, m_dibRootX, m_dibXSquare, m_dibXCube;
    std::array<CString, kMemorySlots + 1> m_strMemoA_, m_strMemoB_, m_strMemoStartValue_,
        m_strMemoIncrease_;  // index 1 to 10
    std::array<int, kMemorySlots + 1> m_nMemoFunctionType_{};
    int m_nFunctionType = 2;
    CString m_strA, m_strB, m_strStartValue, m_strIncrease;

    void DoDataExchange(CDataExchange* pDX) override;
    // Refuses a value that reads as infinite (1e999), with which no card
    // could show a number; the dialog stays open on that field.
    void OnOK() override;
    void OnNotify(int nID, UINT code) override;
    void OnPaint() override;

    void OnTypeClicked();
    void OnValueChanged();
    void OnMemorize(int slot);

    static DialogTemplate MakeTemplate();

private:
    bool RefuseInfinite();
};

// The view's round trip: fills the dialog from the machine, runs it, and on
// OK takes the values back. Returns IDOK or IDCANCEL; the caller restarts.
int RunParametersDialog(CNuvraMachine& machine);
// The same round trip on a dialog the caller made (and may drive).
int RunParametersDialog(CNuvraMachine& machine, CParametersDlg& dlg);
