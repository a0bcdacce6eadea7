// The dialogs that add one filter of each kind.
#ifndef VELDRASK_MENUS_FILTER_PROMPTS_H
#define VELDRASK_MENUS_FILTER_PROMPTS_H

// The dialogs that add one filter of a kind: room check, value, type
// question, append and confirmation. Each writes exactly one message when it
// refuses and then stores nothing; none of them loops.
void add_status_filter();
void add_ip_filter();
void add_time_filter();
void add_user_agent_filter();
void add_method_filter();
void add_url_filter();

#endif
