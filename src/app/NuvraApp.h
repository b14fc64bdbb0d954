// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: starts the program and owns the frame and the
// document for the whole run.
#pragma once

#include "platform/app.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CNuvraDoc;
class COneWindowServer;
class CNuvraView;

class CNuvraApp : public CWinApp {
public:
    CNuvraApp();
    ~CNuvraApp() override;

    // The arguments after the program's name, checked already: the first
    // one, if any, is a machine file to import.
    void ParseCommandLine(const QStringList& arguments);
    // Profile store, frame, document and view, the teacher lock, the view's
    // initial update, a machine file's import, then the window shown
    // maximised and painted at once. A refused machine file is only told,
    // on standard error and in a box once the window is up.
    BOOL InitInstance() override;
    // The About box, run modally.
    void OnAbout();
    // Closes the main window as its Quit command does, once no dialog is open.
    void CloseMainWindow();
    // Another start of the program, or the desktop, asks for the window: it
    // comes to the front and imports the file given (none: empty), at once
    // or once no dialog is open, as the lock allows; a refusal's box is
    // shown afterwards.
    void OnOtherStart(const QString& file, const QString& activationToken);

    CMainFrame* GetMainFrame() const { return m_pFrame.get(); }
    CNuvraDoc* GetDocument() const { return m_pDoc.get(); }
    CNuvraView* GetView() const;

    // Where the sound is looked for when the working directory has none:
    // the data directory beside the executable's, then the installed one.
    static std::vector<std::string> SoundFallbackDirs();

protected:
    virtual std::unique_ptr<CNuvraView> CreateView();

private:
    QString m_strFileToOpen;
    // Qt's own texts in French (its file dialogs, edit menus), loaded once
    // the window is painted: the start does not wait for it.
    QTranslator m_qtTexts;
    std::unique_ptr<CNuvraDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Listens for other starts, from idle time after the first paint.
    std::unique_ptr<COneWindowServer> m_pOneWindow;
};
