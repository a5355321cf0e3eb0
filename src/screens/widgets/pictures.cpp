/*
 * Registers the pictures resource once, however often initPictures runs.
 */
#include "screens/widgets/pictures.h"

#include <QtGlobal>

static void registerPictures()
{
    Q_INIT_RESOURCE(pictures);
}

void initPictures()
{
    static const bool done = (registerPictures(), true);
    Q_UNUSED(done);
}
