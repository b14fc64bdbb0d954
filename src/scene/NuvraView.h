// SPDX-License-Identifier: GPL-3.0-or-later
// The view: the whole window is one drawn scene of the function machine.
// The machine's fields come from CNuvraMachine; this class adds the scene's
// geometry, pictures, cursors and the off-screen surface, draws the scene
// double-buffered and turns pointer, key and timer messages into machine
// operations and animation frames.
#pragma once

#include "image/Dib.h"
#include "machine/NuvraMachine.h"
#include "platform/accessible.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/wnd.h"
#include "settings/SettingsStore.h"
#include "resource_ids.h"

#include <array>
#include <memory>

// Size of the off-screen surface every paint draws on.
inline constexpr int kSurfaceWidth = 1000;
inline constexpr int kSurfaceHeight = 1500;
// The scene from its origin: what the sky and ground bands cover, and the
// first row of the ground.
inline constexpr CSize kSceneArea(1030, 800);
inline constexpr int kHorizonRow = 324;
// How far the card in the slot stands from the input card's home.
inline constexpr CSize kSlotShift(150, 108);

inline constexpr int kCrankFrames = IDB_CRANK_LAST - IDB_CRANK_FIRST + 1;

// The turn of the crank, one step a paint: the card's copy slides right,
// then down to the slot (where a dropped card starts), sinks into the slot
// while the crank turns, the crank turns on alone, and the output card
// comes out of the box.
inline constexpr int kTurnSlideRightLast = 14;
inline constexpr int kTurnSlideDownFirst = 15;
inline constexpr int kTurnSlideDownLast = 26;
inline constexpr int kTurnSinkFirst = 27;
inline constexpr int kTurnSinkLast = 34;
inline constexpr int kTurnCrankLast = 42;
inline constexpr int kTurnLast = 50;
// The crank's frames run backwards over the turn's steps: the last step
// shows frame 0, the crank as the background has it.
constexpr int CrankFrameAt(int turnStep) { return kTurnLast - turnStep; }

// The Solution panel, one step a paint: it opens, shows the formula, closes.
inline constexpr int kPanelOpeningLast = 20;
inline constexpr int kPanelOpenFirst = 21;
inline constexpr int kPanelOpenLast = 98;
inline constexpr int kPanelClosingFirst = 99;
inline constexpr int kPanelEnd = 120;  // the step after its last paint

class CNuvraView : public CWnd, public CNuvraMachine, public IAccessibleParts {
public:
    CNuvraView();
    ~CNuvraView() override;

    // Lifecycle and commands (the shell calls these).
    void OnInitialUpdate();
    using CNuvraMachine::OnTurnCrank;  // the toolbar button
    void OnParameters();  // Options, Paramètres
    void OnAnimationSpeed();  // Options, Vitesse de l'animation
    // After a new set was put into the machine from outside the dialog (a
    // machine file, a challenge): the sequence restarts as after the
    // dialog's OK, and a turn under way ends at once, nothing coming out.
    void RestartWithNewSet();
    // The Solution animation, as the knob starts it but also while the
    // function is held (a challenge shows its solution so); nothing unless
    // idle. CloseSolution ends a running one at once.
    void RevealSolution();
    void CloseSolution();
    // The keyboard's way to what the pointer does on the scene: typing on
    // the input card as a double-click on it starts it (not while the
    // Solution panel runs), and the Solution switch as a press on its knob.
    void OnBeginEntry();
    void OnSolutionSwitch() { PressSolutionSwitch(); }

    void LoadSettings();
    void SaveSettings();

    // Layout.
    void LayoutScene();
    // Shows the scene scaled to the window (see CWnd::FitToClient), laid
    // out as on a large screen whatever the screen's width.
    void SetFitToWindow(bool on);
    bool IsFitToWindow() const { return m_bFitToWindow; }
    COLORREF SurroundColor(int y) const override;

    // Rendering. OnDraw advances a running animation: call it exactly once
    // per paint.
    void OnDraw(CDC* pDC);
    int FitFontSize(const CString& text, int nStartSize, int nWidthLimit, int nHeightLimit, CDC* pDC);
    void FitCardTexts() override;

    // Animation layers, called by OnDraw.
    void DrawTurnPhase(CDC* pDC);
    void DrawSolutionPanel(CDC* pDC);

    // Message handlers.
    void OnPaint() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnShowWindow() override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;

    // Hand-overs from the machine.
    void StartTurn() override;
    void InvalidateAll() override;
    void InvalidateInputCard() override;
    void EndCaret() override;
    void EntryCompleted() override;

    // Assistive technology: the cards, the Solution switch and the crank.
    enum AccessiblePartIndex { kPartInputCard, kPartOutputCard, kPartSolution, kPartCrank };
    std::vector<AccessiblePart> GetAccessibleParts() const override;
    void DoAccessibleAction(int nPart) override;
    // The formula while the open panel shows it, else empty.
    CString ShownFormula() const;
    // The crank itself at rest within m_rectCrank: its cog, arm and handle.
    CRect CrankShown() const;

    // Scene fields.
    CDC* m_pMemDC;
    CBitmap* m_pMemBitmap;
    CRect m_rectMovingCard;
    CRect m_rectInputCard;
    CRect m_rectSlotClip;
    CRect m_rectOutputCard;
    CRect m_rectCrank;
    CRect m_rectBackground;
    CRect m_rectRedraw;
    CRect m_rectMovingCardOld;
    CRect m_rectInputText;
    CRect m_rectMovingText;
    CRect m_rectOutputText;
    CRect m_rectMovingOutputText;
    CRect m_rectSolutionSwitch;
    CRect m_rectDragCard;
    CRect m_rectDragCardOld;
    CRect m_rectDropZone;
    CRect m_rectEditText;
    CPoint m_ptPanel[4];
    CPoint m_ptDragLast;
    int m_nInputFontSize = 0;
    int m_nOutputFontSize = 0;
    int m_nOutputCardWidth = 141;
    int m_nScreenWidth = 0;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    CDib m_dibBackground;
    std::array<CDib, kCrankFrames> m_dibCrank;
    CDib m_dibOverX;
    CDib m_dibRootX;
    CDib m_dibXSquare;
    CDib m_dibXCube;
    bool m_bLayoutPending = true;
    bool m_bDragging = false;
    bool m_bPointerOutside = false;
    HCURSOR m_hCursorPoint = nullptr;
    HCURSOR m_hCursorGrab = nullptr;
    HCURSOR m_hCursorArrow = nullptr;
    bool m_bFitToWindow = false;
    // What the output card read at the end of the last turn; empty before
    // the first turn and after a restart.
    CString m_strOutputShown;
    // The last turn's output card still stands: a repaint the scene did not
    // ask for (the window resized, fitted, shown again) draws it again; the
    // scene's own repaints over it take it away.
    bool m_bOutputCardOut = false;

private:
    // The home input card for the screen width, relative to the origin.
    CRect HomeInputCard() const;
    // The origin for the screen width.
    CPoint LayoutOrigin() const;
    // Rectangle relative to the origin, in client coordinates.
    CRect SceneRect(int l, int t, int r, int b) const;
    CPoint ScenePoint(int x, int y) const;
    // Where a card dropped starts the turn.
    CRect DropZone() const;
    // The sky band, or the ground band, as drawn with the null pen.
    CRect BandRect(bool sky) const;
    bool IsAboveHorizon(int y) const;
    // Where the output card's text of extent ext stands.
    CRect OutputTextRect(CSize ext) const;
    // The output card coming out of the box at a step of the turn, and
    // what that step changes besides the crank.
    void OutputCardAt(int step, CPoint corners[4], CRect* redraw) const;
    // Draws that card with m_strOutput in the part of textBox inside it.
    void DrawOutputCard(CDC* pDC, int step, const CRect& textBox, CRect* redraw);
    // The scene is about to repaint r itself.
    void RepaintsOverOutputCard(const CRect& r);
    // The Solution panel before it opens, and what its opening changes.
    void ClosedPanel(CPoint corners[4], CRect* redraw) const;
    // Where the open panel's formula is drawn.
    CPoint FormulaOrigin() const;
    // Measures text in "arial" at a size in tenths of a point.
    static CSize MeasureText(CDC* pDC, const CString& text, int nSize);
    // Draws text in "arial" at a size in tenths of a point.
    static void DrawCardText(CDC* pDC, const CString& text, CRect rect, int nSize, UINT format);
    void DrawInputCardText(CDC* pDC);
    void DrawEditText(CDC* pDC);
    void DrawCrankFrame(CDC* pDC, int index);
    // Sky and ground bands of the scene on pDC.
    void DrawBands(CDC* pDC);
    // A picture of the scene at its own size in rect, drawn as its sky
    // and its ground each on its own: scaled smoothly, its horizon then
    // stays a hard edge, level with the bands' edge beside it.
    void DrawScenePicture(CDC* pDC, CDib& dib, const CRect& rect);
    CRect BandsExtent() const;  // what the two bands cover together
    // Paints what lies outside the off-screen surface within box.
    void PaintBeyondSurface(CDC* pDC, const CRect& box);
    // Marks for repainting everything a change of the scene can change:
    // the scene's extent and the card in hand. The rest of the window
    // shows what no state of the machine changes, and is repainted only
    // where Qt asks (shown, resized, uncovered) or once the extent moved.
    void InvalidateScene();
    // The timer that paces the turn and the panel, and their periods.
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT kPanelPeriod = 40;  // ms
    UINT TurnPeriod() const;
    // Starts the turn at step with the card's copy shifted from the input
    // card by shift.
    void StartTurnAt(int step, CSize shift);
    void PlayMachineSound();
    // What a press on the Solution switch does, for its action.
    void PressSolutionSwitch();
    void OpenSolutionPanel();
    // The turn's last tick: the output card's text stands and is read out.
    void EndTurn();

    // The scene's extent when the whole client area was last painted;
    // empty until then.
    CRect m_rectExtentShown;
    // How far the output text had sunk in the turn's last frame.
    int m_nOutputTextDrop = 0;
    // What the last load of the settings found, for the save; empty
    // before any load, when the save writes the whole set.
    MachineSettingsAtLoad m_settingsAtLoad;
};
