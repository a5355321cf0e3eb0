/*
 * One SessionState for the whole run, made on the first call.
 */
#include "core/station/sessionstate.h"

SessionState &session()
{
    static SessionState state;
    return state;
}
