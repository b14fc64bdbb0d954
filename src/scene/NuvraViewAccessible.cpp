// SPDX-License-Identifier: GPL-3.0-or-later
// The scene for assistive technology: the two cards, the Solution switch
// and the crank, with the texts they show and the actions a pointer or the
// toolbar would give them.
#include "scene/NuvraView.h"

#include "settings/FormulaDisplay.h"

CString CNuvraView::ShownFormula() const {
    // The panel draws the formula only while fully open, and never beside a
    // turn.
    if (m_nTurnStep >= 0 || m_nSolutionStep < kPanelOpenFirst || m_nSolutionStep > kPanelOpenLast)
        return CString();
    return FormulaText(m_nFunctionType, m_strA, m_strB);
}

std::vector<AccessiblePart> CNuvraView::GetAccessibleParts() const {
    std::vector<AccessiblePart> parts(4);

    // The input card is a text that a double-click opens to typing: one
    // role, read only until then.
    AccessiblePart& input = parts[kPartInputCard];
    input.name = "Carte d'entrée";
    input.role = AccessiblePart::EditableText;
    input.rect = m_rectInputCard;
    if (m_bEditing) {
        input.typing = true;
        input.text = m_strEdit;
        input.caret = static_cast<int>(m_strEdit.size());
        input.caretRect = CaretRect();
        input.focused = true;
    } else {
        input.text = m_strInput;
    }

    AccessiblePart& output = parts[kPartOutputCard];
    output.name = "Carte de sortie";
    output.rect = m_rectOutputCard;
    output.text = m_strOutputShown;

    AccessiblePart& solution = parts[kPartSolution];
    solution.name = "Solution";
    solution.role = AccessiblePart::Button;
    solution.rect = m_rectSolutionSwitch;
    solution.text = ShownFormula();
    if (!m_bFunctionHeld)
        solution.action = "Montrer la solution";
    else if (solution.text.empty())
        solution.text = "Cachée pendant le défi";
    solution.waits = !m_bEditing && !IsIdle();

    AccessiblePart& crank = parts[kPartCrank];
    crank.name = "Manivelle";
    crank.role = AccessiblePart::Button;
    crank.rect = CrankShown();
    crank.action = "Tourner la manivelle";
    crank.waits = !IsIdle();
    return parts;
}

void CNuvraView::DoAccessibleAction(int nPart) {
    if (nPart == kPartSolution)
        PressSolutionSwitch();
    else if (nPart == kPartCrank)
        OnTurnCrank();
}

void CNuvraView::EndTurn() {
    m_strOutputShown = m_strOutput;
    NotifyAccessibleChange(this);
    AnnounceAccessible(this, m_strInput + " donne " + m_strOutput);
}

void CNuvraView::EntryCompleted() { AnnounceAccessible(this, m_strInput); }
