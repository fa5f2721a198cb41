#include "startoptions.h"

#include "commandline.h"
#include "recording.h"
#include "Unit1.h"

void StartAsAsked(TForm1 &form, const Options &options)
{
    if (options.port)
        form.Edit1->setText(QString::number(*options.port));
    if (!options.record.isEmpty())
        form.recording->start(options.record);
    if (options.listen)
        form.Button1->click();
}
