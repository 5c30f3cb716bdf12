/*
 * Keeps rule records for actions and for menus, and on updateMenuState() applies the outcome of
 * the rules to the stored pointers.
 */
#include "KVMenuStateHandler.h"

#include <QAction>
#include <QMenu>

void KVMenuStateHandler::addAction(QAction* action, const QList<KVMenuRuleHandler::KVMenuRule>& rules,
                                   bool hideWhenDisabled)
{
    m_actionRules.append({action, rules, hideWhenDisabled});
}

void KVMenuStateHandler::addMenu(QMenu* menu, const QList<KVMenuRuleHandler::KVMenuRule>& rules)
{
    m_menuRules.append({menu, rules});
}

// The records hold bare pointers that updateMenuState() dereferences, so a menu has to be removed
// here before it is deleted.
void KVMenuStateHandler::removeMenu(QMenu* menu)
{
    for (int index = 0; index < m_menuRules.size(); ++index) {
        if (m_menuRules.at(index).menu == menu) {
            m_menuRules.removeAt(index);
            return;
        }
    }
}

void KVMenuStateHandler::updateMenuState()
{
    for (const KVActionRuleStruct& record : qAsConst(m_actionRules)) {
        const bool allowed = m_ruleHandler.checkRules(record.rules);
        // An action without hideWhenDisabled is made visible on each pass and only greyed out.
        record.action->setVisible(!record.hideWhenDisabled || allowed);
        record.action->setEnabled(allowed);
    }
    for (const KVMenuRuleStruct& record : qAsConst(m_menuRules))
        record.menu->setEnabled(m_ruleHandler.checkRules(record.rules));
}
