// The handler list of one event: receiver objects with the member operation each wants called.
//
//   CHandlerList<JNode*> onClick;
//   onClick.hook(&menu, &CMenu::startGame); // the newest handler runs first
//   onClick.raise(button);                 // startGame(button), then the older handlers
//   onClick.unhook(&menu, &CMenu::startGame);
//
// A raise survives every change a handler makes: a handler may hook or unhook (itself or others)
// and may destroy the list. Handlers unhooked while a raise runs are not called by it; handlers
// hooked meanwhile wait for the next raise; a destroyed list calls nothing more. The list never
// owns its receivers.
#pragma once

#include <memory>

namespace Tk3D::UI {

template <class Arg>
class CHandlerList {
public:
    CHandlerList() = default;
    CHandlerList(const CHandlerList&) = delete;
    CHandlerList& operator=(const CHandlerList&) = delete;
    ~CHandlerList() { clear(); }

    // Puts the handler in front of the others. Always succeeds.
    template <class R>
    bool hook(R* receiver, void (R::*member)(Arg))
    {
        auto node = std::make_shared<CMemberNode<R>>(receiver, member);
        node->next = std::move(m_head);
        m_head = std::move(node);
        return true;
    }

    // Removes the newest handler with this receiver and member; false when there is none.
    template <class R>
    bool unhook(R* receiver, void (R::*member)(Arg))
    {
        return unlinkFirst([&](const CNode& node) {
            auto* typed = dynamic_cast<const CMemberNode<R>*>(&node);
            return typed && typed->receiver == receiver && typed->member == member;
        });
    }
    // Removes the newest handler of this receiver, whatever its member.
    bool unhookReceiver(const void* receiver)
    {
        return unlinkFirst([&](const CNode& node) { return node.receiverAddress() == receiver; });
    }

    // Calls every handler, newest first, with the argument.
    void raise(Arg arg) const
    {
        // The node being called is held here, and through it every node after it, so that the
        // walk goes on after the list has changed or gone.
        for (std::shared_ptr<CNode> node = m_head; node; node = node->next)
            if (!node->unhooked)
                node->invoke(arg);
    }

    bool empty() const { return !m_head; }
    // Unhooks every handler.
    void clear()
    {
        for (CNode* node = m_head.get(); node; node = node->next.get())
            node->unhooked = true;
        m_head.reset();
    }

private:
    struct CNode {
        virtual ~CNode() = default;
        virtual void invoke(Arg arg) = 0;
        virtual const void* receiverAddress() const = 0;
        std::shared_ptr<CNode> next;
        bool unhooked = false;
    };

    template <class R>
    struct CMemberNode final : CNode {
        CMemberNode(R* receiver, void (R::*member)(Arg)) : receiver(receiver), member(member) {}
        void invoke(Arg arg) override { (receiver->*member)(arg); }
        const void* receiverAddress() const override { return receiver; }
        R* receiver;
        void (R::*member)(Arg);
    };

    // An unlinked node keeps its link to the rest, so that a raise standing on it goes on.
    template <class Match>
    bool unlinkFirst(Match matches)
    {
        for (std::shared_ptr<CNode>* link = &m_head; *link; link = &(*link)->next) {
            if (!matches(**link))
                continue;
            (*link)->unhooked = true;
            *link = (*link)->next;
            return true;
        }
        return false;
    }

    std::shared_ptr<CNode> m_head;
};

} // namespace Tk3D::UI
