/*
 * One SessionState per process, built on first call and then shared.
 */
#include "app/sessionstate.h"

SessionState &session()
{
    static SessionState state;
    return state;
}
