/*
 * Keeps each thread's open sessions as a list, newest last.
 */
#include "ui/drawing/GSToken.h"

#include <algorithm>

namespace Qvui {

CGSToken& CGSToken::Instance()
{
    thread_local CGSToken token;
    return token;
}

void CGSToken::Open(CDC* dc) { m_open.push_back(dc); }

void CGSToken::Close(CDC* dc)
{
    auto it = std::find(m_open.rbegin(), m_open.rend(), dc);
    // The step by next is needed because a reverse iterator's base points one past its element.
    if (it != m_open.rend()) m_open.erase(std::next(it).base());
}

}  // namespace Qvui
