#pragma once

#include "app/OperatorPrompt.h"

class QWidget;

// Plain modal message boxes for the operator questions of start-up, until the
// touch panel's own boxes take over. GUI thread only.
class MessageBoxPrompt : public OperatorPrompt {
public:
    explicit MessageBoxPrompt(QWidget* parent = nullptr)
        : parent_(parent)
    { }

    bool confirm(const QString& text) override;
    void notify(const QString& text) override;
    bool askPassword(QString& entered) override;
    void confirmLater(const QString& text, std::function<void(bool yes)> onAnswer) override;
    void notifyLater(const QString& text) override;

private:
    QWidget* parent_;
};
