// QuillonPlayer: a desktop player for online video courses.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return Startup::Run(argc, argv);
}
