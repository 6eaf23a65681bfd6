// The planner's help page, shown over any screen by F1.
#pragma once

// Makes the page the one F1 shows.
void usehelppage();
