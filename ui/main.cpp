// Starts the program: the application, the main window, the hidden About window, the loop.
#include "MakerTexts.h"
#include "ShoupinApplication.h"
#include "Skin.h"
#include "TForm1.h"
#include "TForm2.h"
#include "WebEngineSetup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("shoupin " SHOUPIN_VERSION);
            return 0;
        }
    }
    ui::prepareWebEngine();
    ui::ShoupinApplication application(argc, argv);
    application.setApplicationName(ui::maker::applicationTitle());
    application.setStyleSheet(ui::skinStyleSheet());

    ui::TForm1 form1;
    ui::TForm2 form2(form1);
    form1.setAboutWindow(form2);
    form1.show();
    return application.exec();
}
