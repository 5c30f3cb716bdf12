#pragma once

#include <QList>

#include "KVMenuRuleHandler.h"

class QAction;
class QMenu;

// The menu entries of the my-lessons page with the rules that enable them;
// updateMenuState() applies them all, each time one of the menus opens.
class KVMenuStateHandler
{
public:
    struct KVActionRuleStruct
    {
        QAction* action;
        QList<KVMenuRuleHandler::KVMenuRule> rules;
        bool hideWhenDisabled;
    };

    struct KVMenuRuleStruct
    {
        QMenu* menu;
        QList<KVMenuRuleHandler::KVMenuRule> rules;
    };

    void addAction(QAction* action, const QList<KVMenuRuleHandler::KVMenuRule>& rules, bool hideWhenDisabled);
    void addMenu(QMenu* menu, const QList<KVMenuRuleHandler::KVMenuRule>& rules);
    // Removes the first record of the menu, if any.
    void removeMenu(QMenu* menu);
    void updateMenuState();

private:
    QList<KVActionRuleStruct> m_actionRules;
    QList<KVMenuRuleStruct> m_menuRules;
    KVMenuRuleHandler m_ruleHandler;
};
