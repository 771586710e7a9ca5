// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the form tests: real key clicks, pastes and focus changes, and a
// recorder of the application's error boxes that closes each one with a real
// click on its OK button.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/toolkit.h"

namespace form_test {

struct Error_box {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool modal;
};

// Records every error box the application shows and clicks its OK button from
// inside the box's own modal loop.
class Error_boxes : public QObject {
public:
    explicit Error_boxes(zantroc::tk::Application* app) {
        connect(app, &zantroc::tk::Application::Error_box_shown, this, [this](QMessageBox* box) {
            QTimer::singleShot(0, box, [this, box] {
                shown.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                                 box->isModal() && box->isVisible()});
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                if (ok) QTest::mouseClick(ok, Qt::LeftButton);
                else box->done(0);
            });
        });
    }
    QList<Error_box> shown;
    QStringList Texts() const {
        QStringList t;
        for (const auto& b : shown) t << b.text;
        return t;
    }
};

// Lets the events posted so far (an error waiting for its box, the end of a
// run) be dispatched.
inline void Dispatch_posted() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

inline QLineEdit* Edit_of(zantroc::tk::Spin_box* box) { return box->Edit(); }

inline void Select_all(QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }

inline void Paste(QWidget* w, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

// Focus into a box, its whole text selected, then the characters typed.
inline void Retype(zantroc::tk::Spin_box* box, const QString& text) {
    box->Edit()->setFocus(Qt::MouseFocusReason);
    Select_all(box->Edit());
    QTest::keyClicks(box->Edit(), text);
}

// Counts the change events of a box, around the handler it already has.
inline std::shared_ptr<int> Count_changes(zantroc::tk::Spin_box* box) {
    auto n = std::make_shared<int>(0);
    auto inner = box->On_change;
    box->On_change = [n, inner](QObject* s) {
        ++*n;
        if (inner) inner(s);
    };
    return n;
}

inline void Activate(QWidget* w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

}  // namespace form_test
