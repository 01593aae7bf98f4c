// QuillonPlayer: a desktop player for online video courses.
#include "Startup.h"

int main(int argc, char** argv)
{
    return Startup::Run(argc, argv);
}
